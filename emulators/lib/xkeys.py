"""Keys for an emulator's window: a virtual X server of the run's own
(Xvfb) and xdotool, which presses and releases keys there through the XTEST
extension. The DOSBox and Bochs runners type their keys this way. The
server's key repeat is off (Xvfb -r), so that a held key reaches the
emulator as one press and one release: its repeats, if any, are the
emulated keyboard's own."""

import os
import subprocess

COMMAND_LIMIT_S = 20.0  # one xdotool command, the window search included
TOOLS = ["Xvfb", "xdotool"]  # what a run with keys needs besides its emulator

# The X key names (keysyms) of pcsim's keys, which xdotool presses by name.
# fmt: off
X_KEYS = {
    "Esc": "Escape", "Enter": "Return", "Space": "space", "Tab": "Tab", "Backspace": "BackSpace",
    "LShift": "Shift_L", "RShift": "Shift_R", "LCtrl": "Control_L", "RCtrl": "Control_R",
    "LAlt": "Alt_L", "RAlt": "Alt_R", "CapsLock": "Caps_Lock", "NumLock": "Num_Lock",
    "ScrollLock": "Scroll_Lock", "PrintScreen": "Print", "Pause": "Pause",
    "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right", "Insert": "Insert",
    "Delete": "Delete", "Home": "Home", "End": "End", "PageUp": "Prior", "PageDown": "Next",
    "Minus": "minus", "Equals": "equal", "LeftBracket": "bracketleft",
    "RightBracket": "bracketright", "Semicolon": "semicolon", "Quote": "apostrophe",
    "Backquote": "grave", "Backslash": "backslash", "IntlBackslash": "less", "Comma": "comma",
    "Period": "period", "Slash": "slash", "KeypadPeriod": "KP_Decimal", "KeypadEnter": "KP_Enter",
    "KeypadPlus": "KP_Add", "KeypadMinus": "KP_Subtract", "KeypadMultiply": "KP_Multiply",
    "KeypadDivide": "KP_Divide",
}
# fmt: on
X_KEYS.update({f"F{n}": f"F{n}" for n in range(1, 13)})
X_KEYS.update({f"Keypad{d}": f"KP_{d}" for d in range(10)})
X_KEYS.update({chr(c): chr(c).lower() for c in range(ord("A"), ord("Z") + 1)})
X_KEYS.update({str(d): str(d) for d in range(10)})


class XServer:
    """A virtual X server on the first free display, with its key repeat
    off (-r): a held key repeats only as the emulated keyboard repeats it.
    Its output goes to the run's xvfb-output.txt; the run's log names the
    display (output: the run's RunnerOutput)."""

    def __init__(self, output):
        read_end, write_end = os.pipe()
        self._log = open(output.path("xvfb-output.txt"), "wb")
        self.process = subprocess.Popen(
            [
                "Xvfb",
                "-displayfd",
                str(write_end),
                "-screen",
                "0",
                "1024x768x24",
                "-nolisten",
                "tcp",
                "-r",
            ],
            pass_fds=(write_end,),
            stdin=subprocess.DEVNULL,
            stdout=self._log,
            stderr=self._log,
        )
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        output.log(f"on the virtual X display {self.display}")

    def _xdotool(self, *words):
        return subprocess.run(
            ["xdotool", *words],
            env=dict(os.environ, DISPLAY=self.display),
            capture_output=True,
            text=True,
            timeout=COMMAND_LIMIT_S,
        )

    def focus(self, window_class):
        """Waits for the window and gives it the keyboard: with no window
        manager a window takes the focus only when told. False if none came."""
        windows = self._xdotool(
            "search", "--sync", "--class", window_class
        ).stdout.split()
        if not windows:
            return False
        self._xdotool("windowfocus", windows[0])
        return True

    def key(self, key, down):
        """Presses or releases pcsim's key in the focused window; raises
        when xdotool could not (the key did not reach the emulator)."""
        result = self._xdotool("keydown" if down else "keyup", X_KEYS[key])
        if result.returncode != 0:
            raise RuntimeError(
                f"xdotool status {result.returncode}: {result.stderr.strip()}"
            )

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self._log.close()
