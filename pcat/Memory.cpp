// Real-mode memory and the handler registry; see Memory.h.
#include "Memory.h"

namespace pcat {

uint16_t Memory::ReadWord(uint16_t segment, uint16_t offset) const {
  const uint8_t low = ReadByte(LinearAddress(segment, offset));
  // The cast wraps the offset at 64 KiB, so a word at offset FFFFh takes its high byte from offset
  // 0 of the same segment, not from the next linear address.
  const uint8_t high = ReadByte(LinearAddress(segment, static_cast<uint16_t>(offset + 1)));
  return static_cast<uint16_t>(low | high << 8);
}

void Memory::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  WriteByte(LinearAddress(segment, offset), static_cast<uint8_t>(value & 0xFF));
  WriteByte(LinearAddress(segment, static_cast<uint16_t>(offset + 1)),
            static_cast<uint8_t>(value >> 8));
}

kbd::FarAddress Memory::Vector(uint8_t number) const {
  // Vector 9 gives entry 24h: the offset word is read at 0000:0024 and the segment word at
  // 0000:0026. Even vector 255 stays below 400h.
  const auto entry = static_cast<uint16_t>(number * VectorSize);
  return {ReadWord(VectorTableSegment, static_cast<uint16_t>(entry + 2)),
          ReadWord(VectorTableSegment, entry)};
}

void Memory::SetVector(uint8_t number, kbd::FarAddress handler) {
  const auto entry = static_cast<uint16_t>(number * VectorSize);
  WriteWord(VectorTableSegment, entry, handler.offset);
  WriteWord(VectorTableSegment, static_cast<uint16_t>(entry + 2), handler.segment);
}

void HandlerRegistry::Place(kbd::FarAddress address, Handler handler) {
  // Keying by linear address makes aliases share one entry: 2000:0100 and 2010:0000 both become
  // 20100h.
  handlers_[LinearAddress(address)] = std::move(handler);
}

const HandlerRegistry::Handler* HandlerRegistry::Find(kbd::FarAddress address) const {
  const auto found = handlers_.find(LinearAddress(address));
  return found == handlers_.end() ? nullptr : &found->second;
}

kbd::FarAddress HandlerRegistry::PlaceProgramHandler(kbd::InterruptHandler handler) {
  // Returning the earlier address keeps repeated requests from using up new slots.
  for (const auto& [function, address] : program_handlers_) {
    if (function == handler) return address;
  }
  // The size is taken before the new entry is added, so the first function gets 0100h and the
  // third 0120h.
  const auto offset = static_cast<uint16_t>(FirstProgramHandlerOffset +
                                            program_handlers_.size() * ProgramHandlerSpacing);
  const kbd::FarAddress address{ProgramHandlerSegment, offset};
  program_handlers_.emplace_back(handler, address);
  // The wrapper drops the register record, since a program's handler takes no arguments.
  Place(address, [handler](kbd::Registers&) { handler(); });
  return address;
}

}  // namespace pcat
