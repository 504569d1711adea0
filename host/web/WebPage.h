// What the browser page is to the web front end: the wall clock its key
// events are stamped with, the key events themselves, a stop button, the
// turn the page must be given to draw and take input, and where updates of
// the screen and the traffic go. WebMain.cpp implements it on the page's
// script; tests implement it with a scripted page.
#pragma once

#include <string>
#include <string_view>

namespace host {

// One keydown or keyup, as the page caught it.
struct PageKeyEvent {
  std::string code;      // KeyboardEvent.code
  bool down = false;     // keydown; keyup otherwise
  bool repeat = false;   // KeyboardEvent.repeat: the browser's own auto-repeat
  double time_ms = 0.0;  // KeyboardEvent.timeStamp, on the clock of NowMs
};

class Page {
 public:
  virtual ~Page() = default;
  // The page's clock (performance.now()), in milliseconds.
  virtual double NowMs() = 0;
  // The oldest key event not yet taken; false when none waits.
  virtual bool NextKeyEvent(PageKeyEvent& event) = 0;
  // The person asked the run to stop.
  virtual bool StopRequested() = 0;
  // Gives the page its turn for up to duration_ms; a key event or a stop
  // ends it early. 0 lets the page draw and take input, then goes on.
  virtual void Yield(double duration_ms) = 0;
  // Lines of changes for the page to show (WebSession.h tells their form).
  virtual void Show(std::string_view update) = 0;
};

}  // namespace host
