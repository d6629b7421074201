// The song editor's tempo and key read-outs: their table, the engine's
// modifiers and the exports that show them on every listed read-out.
#include "core/player/modifier_leds.h"
#include "core/player/notifywnd.h"
#include "core/player/tambloapp.h"
#include "core/player/transport_exports.h"

#include <array>

namespace core {
static std::array<ModifierLed*, kModifierLedSlots>& Slots() {
  static std::array<ModifierLed*, kModifierLedSlots> slots{};
  return slots;
}

static void RefreshAll() {
  tamblo_UpdateAllTempoLED();
  tamblo_UpdateAllKeyLED();
}

bool EnterModifierLed(ModifierLed* led) {
  // The end of a song resets the modifiers; the read-outs follow.
  SetReadoutRefresh(&RefreshAll);
  if (!led || IsModifierLedListed(led))
    return led != nullptr;
  for (ModifierLed*& slot : Slots())
    if (!slot) {
      slot = led;
      return true;
    }
  return false;
}

void LeaveModifierLed(ModifierLed* led) {
  for (ModifierLed*& slot : Slots())
    if (slot == led)
      slot = nullptr;
}

bool IsModifierLedListed(const ModifierLed* led) {
  for (const ModifierLed* slot : Slots())
    if (led && slot == led)
      return true;
  return false;
}

int ModifierLedCount() {
  int n = 0;
  for (const ModifierLed* slot : Slots())
    n += slot != nullptr;
  return n;
}

void ShowOnModifierLeds(bool key, int16_t value, const ModifierLed* except) {
  // A copy: a read-out may leave the table while it redraws.
  const auto slots = Slots();
  for (ModifierLed* led : slots)
    if (led && led != except && IsModifierLedListed(led) && led->ShowsKey() == key)
      led->ShowValue(value);
}

int16_t EngineTempoModifier() {
  auto f = TheApp().linkTable.GetTempoModifier;
  return f ? f() : 0;
}

int16_t EngineKeyModifier() {
  auto f = TheApp().linkTable.GetKeyModifier;
  return f ? f() : 0;
}

void SetEngineTempoModifier(int16_t modifier) {
  if (auto f = TheApp().linkTable.SetTempoModifier)
    f(modifier);
}

void SetEngineKeyModifier(int16_t modifier) {
  if (auto f = TheApp().linkTable.SetKeyModifier)
    f(modifier);
}

} // namespace core

namespace {

bool AnyListed(bool key) {
  for (const core::ModifierLed* led : core::Slots())
    if (led && led->ShowsKey() == key)
      return true;
  return false;
}

// Each listed read-out of the kind converts and clamps the modifier itself.
void ShowModifierOnAll(bool key, int16_t modifier) {
  const auto slots = core::Slots();
  for (core::ModifierLed* led : slots)
    if (led && core::IsModifierLedListed(led) && led->ShowsKey() == key)
      led->ShowModifier(modifier);
}

} // namespace

extern "C" {

// The engine is asked only when a read-out of the kind is there to show it.
void tamblo_UpdateAllTempoLED(void) {
  if (AnyListed(false))
    ShowModifierOnAll(false, core::EngineTempoModifier());
}

void tamblo_UpdateAllKeyLED(void) {
  if (AnyListed(true))
    ShowModifierOnAll(true, core::EngineKeyModifier());
}

} // extern "C"
