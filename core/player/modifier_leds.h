// The table of the live tempo and key read-outs of the song editor: ten
// slots that a read-out enters when made (none when full) and leaves when
// destroyed. The player core's update exports show the engine's modifier on
// every read-out of the table; a read-out outside it is never updated.
#pragma once

#include <cstdint>

namespace core {

class ModifierLed {
public:
  virtual ~ModifierLed() = default;
  // True for the key read-outs, false for the tempo ones.
  virtual bool ShowsKey() const = 0;
  // Shows an engine modifier (the read-out converts and clamps it).
  virtual void ShowModifier(int16_t modifier) = 0;
  // Shows a read-out position (already in range) without telling the engine.
  virtual void ShowValue(int16_t value) = 0;
};

inline constexpr int kModifierLedSlots = 10;

// The first free slot; false when all ten are taken.
bool EnterModifierLed(ModifierLed* led);
void LeaveModifierLed(ModifierLed* led);
bool IsModifierLedListed(const ModifierLed* led);
int ModifierLedCount();
// Every listed read-out of the kind other than except (may be null).
void ShowOnModifierLeds(bool key, int16_t value, const ModifierLed* except);

// The engine's modifiers through the bound link library (0 and nothing
// done without one).
int16_t EngineTempoModifier();
int16_t EngineKeyModifier();
void SetEngineTempoModifier(int16_t modifier);
void SetEngineKeyModifier(int16_t modifier);

} // namespace core
