// The I/O map of the simulated PC/AT. Every port, status bit and command
// that the programs use has its name in kbd/common/KeyboardPorts.h, and the
// simulation uses those same names; only what the programs never touch (the
// 8259 mask port, the rest of the status register, the command-byte bits,
// the BIOS keyboard service vector) is added here.
#pragma once

#include <cstdint>

#include "../kbd/common/KeyboardPorts.h"

namespace pcat {

namespace Port {
using namespace kbd::Port;
constexpr uint16_t InterruptMask = 0x21;  // master 8259: IMR
}  // namespace Port

// Status register, port 0x64 read.
namespace Status {
using kbd::Status::InputBufferFull;        // IBF: a host byte not yet taken
using kbd::Status::OutputBufferFull;       // OBF: a byte waits in DBBOUT
constexpr uint8_t SystemFlag = 0x04;       // SYS (F0): copy of command-byte bit 2
constexpr uint8_t CommandWritten = 0x08;   // C/D (F1): the last host write went to 0x64
constexpr uint8_t NotInhibited = 0x10;     // INH: keylock switch open (P17)
constexpr uint8_t TransmitTimeout = 0x20;  // TxTO: a byte to the keyboard was not clocked
constexpr uint8_t ReceiveTimeout = 0x40;   // RxTO: the keyboard's reply did not come
constexpr uint8_t ParityError = 0x80;      // PERR: the byte came with bad parity
}  // namespace Status

// Command byte, controller RAM 20h.
namespace CommandByteBit {
constexpr uint8_t InterruptEnable = 0x01;    // route OBF to IRQ1 (P24)
constexpr uint8_t SecondInterrupt = 0x02;    // route IBF to P25; not wired on the AT
constexpr uint8_t SystemFlag = 0x04;         // copied to status bit 2
constexpr uint8_t IgnoreKeylock = 0x08;      // pass keys while the keylock is engaged
constexpr uint8_t InterfaceDisabled = 0x10;  // keyboard clock held low
constexpr uint8_t PcMode = 0x20;             // XT keyboard protocol
constexpr uint8_t Translate = 0x40;          // set 2 to set 1 translation
}  // namespace CommandByteBit

// The controller commands this firmware model knows are exactly the
// programs' six (0x20, 0x60, 0xAA, 0xAB, 0xAD, 0xAE).
namespace ControllerCommand = kbd::ControllerCommand;
namespace InterruptCommand = kbd::InterruptCommand;

namespace InterruptVector {
using kbd::InterruptVector::Keyboard;      // INT 09h, IRQ1
constexpr uint8_t KeyboardService = 0x16;  // INT 16h, BIOS keyboard services
}  // namespace InterruptVector

}  // namespace pcat
