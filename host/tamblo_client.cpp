/*
 * Loads the player core library, binds each export into TambloExports by the names in Bindings,
 * and attaches. Start gives a client only when loading, every binding and the attach all succeed.
 * Init must come next: it calls InitDLL and only then installs a message filter that runs each
 * message through the core's two filter exports. The destructor removes the filter, detaches and
 * releases the library handle, in that order. DescribeDevice reads a device's product identifier
 * and name through the capability and name exports.
 */
#include "host/tamblo_client.h"

#include "host/library_client.h"
#include "platform/sys/bytes.h"
#include "platform/win/loop.h"

#include <array>
#include <cstring>
#include <vector>

namespace host {
namespace {

// Byte sizes of the buffers the capability and name exports fill.
constexpr int kCapsSize = 52;
constexpr int kNameSize = 32;

// Pairs each exported name with the field of t that it is bound to.
std::vector<Binding> Bindings(TambloExports& t) {
  return {
      {"Tamblo_Attach", Slot(t.Attach)},
      {"Tamblo_AttachError", Slot(t.AttachError)},
      {"Tamblo_Detach", Slot(t.Detach)},
      {"tamblo_InitDLL", Slot(t.InitDLL)},
      {"tamblo_LoadFile", Slot(t.LoadFile)},
      {"tamblo_CloseFile", Slot(t.CloseFile)},
      {"tamblo_Play", Slot(t.Play)},
      {"tamblo_GetLyricWnd", Slot(t.GetLyricWnd)},
      {"tamblo_Stop", Slot(t.Stop)},
      {"tamblo_SetDefaultMidiOutDevice", Slot(t.SetDefaultMidiOutDevice)},
      {"tamblo_RegisterStopMsg", Slot(t.RegisterStopMsg)},
      {"tamblo_RegisterProgMsg", Slot(t.RegisterProgMsg)},
      {"tamblo_UnregisterStopMsg", Slot(t.UnregisterStopMsg)},
      {"tamblo_UnregisterProgMsg", Slot(t.UnregisterProgMsg)},
      {"tamblo_TitleTransmit", Slot(t.TitleTransmit)},
      {"tamblo_SetTitleDisplayMode", Slot(t.SetTitleDisplayMode)},
      {"tamblo_SetTitleDisplayHTM", Slot(t.SetTitleDisplayHTM)},
      {"tamblo_ProcessMessageFilter", Slot(t.ProcessMessageFilter)},
      {"Tamblo_PreTranslateMessage", Slot(t.PreTranslateMessage)},
      {"mplay_SetTempoModifier", Slot(t.SetTempoModifier)},
      {"mplay_SetKeyModifier", Slot(t.SetKeyModifier)},
      {"mplay_GetPlayTime", Slot(t.GetPlayTime)},
      {"mplay_GetcMidiPlayFlag", Slot(t.GetcMidiPlayFlag)},
      {"mplay_moGetNumMIDDevices", Slot(t.moGetNumMIDDevices)},
      {"mplay_moGetCurDev", Slot(t.moGetCurDev)},
      {"mplay_moGetMIDDevName", Slot(t.moGetMIDDevName)},
      {"mplay_moGetMIDDevCaps", Slot(t.moGetMIDDevCaps)},
      {"tamblo_SetDefaultUserSynth", Slot(t.SetDefaultUserSynth)},
      {"tamblo_GetDefaultUserSynth", Slot(t.GetDefaultUserSynth)},
      {"tamblo_RecordWave", Slot(t.RecordWave)},
      {"tamblo_PlayWave", Slot(t.PlayWave)},
      {"tamblo_StopWave", Slot(t.StopWave)},
      {"tamblo_SaveWave", Slot(t.SaveWave)},
      {"tamblo_OpenWave", Slot(t.OpenWave)},
      {"tamblo_CloseWave", Slot(t.CloseWave)},
      {"tamblo_GetRecStatus", Slot(t.GetRecStatus)},
      {"tamblo_GetPlayStatus", Slot(t.GetPlayStatus)},
      {"tamblo_SetRecSetting", Slot(t.SetRecSetting)},
      {"tamblo_OpenEditor", Slot(t.OpenEditor)},
      {"tamblo_CloseEditor", Slot(t.CloseEditor)},
  };
}

} // namespace

std::unique_ptr<TambloClient> TambloClient::Start(const std::string& folder, std::string* error) {
  std::string why;
  auto library = sys::Library::Load(folder, "Tamblo", &why);
  if (!library) {
    *error = "the player core cannot be loaded: " + why;
    return nullptr;
  }
  std::unique_ptr<TambloClient> client(new TambloClient(std::move(*library)));
  // On failure the reason is left in error and the client is dropped; attached_ is still false, so
  // its destructor does not call Detach.
  if (!BindAndAttach(client->library_, Bindings(client->exports_), client->exports_, "player core",
                     error))
    return nullptr;
  client->attached_ = true;
  return client;
}

bool TambloClient::Init(win::Hwnd parent, win::Hwnd hostNotify, std::string* error,
                        sys::ModuleHandle scoreModule) {
  if (!exports_.InitDLL(library_.Handle(), scoreModule, parent, hostNotify, "vexo3")) {
    *error = "the player core could not be initialised";
    return false;
  }
  // As a host must: every message goes past the player core's filters.
  const TambloExports& t = exports_;
  // The lambda holds a reference into exports_, so the filter must be removed before the client
  // goes, which the destructor does first.
  filter_ = win::AddMessageFilter([&t](win::Msg& msg) {
    // A message counts as handled when either filter returns nonzero; ProcessMessageFilter is
    // asked first, and PreTranslateMessage is skipped once it has taken the message.
    return t.ProcessMessageFilter(0, &msg) != 0 || t.PreTranslateMessage(&msg) != 0;
  });
  return true;
}

TambloClient::~TambloClient() {
  if (filter_)
    win::RemoveMessageFilter(filter_);
  // Detach is called only after a successful attach.
  if (attached_)
    exports_.Detach();
  // Kept loaded until the process ends, as the link library and the engine
  // it loaded are: what the library made for the process stays reachable.
  library_.Release();
}

std::optional<DeviceInfo> DescribeDevice(const TambloExports& t, int device) {
  // An out-of-range device, and any device when the count is 0, gives nullopt before either export
  // is called.
  if (device < 0 || device >= t.moGetNumMIDDevices())
    return std::nullopt;
  std::array<uint8_t, kCapsSize> caps{};
  t.moGetMIDDevCaps(caps.data(), static_cast<int16_t>(device));
  sys::ByteReader r(caps.data(), caps.size());
  // The product identifier is the little-endian 16-bit value at bytes 2 and 3 of the record;
  // value_or(0) gives 0 if the read fails.
  r.Skip(2);
  DeviceInfo info;
  info.productId = r.U16LE().value_or(0);
  std::array<char, kNameSize> name{};
  t.moGetMIDDevName(name.data(), static_cast<int16_t>(device));
  // strnlen keeps a name that fills all 32 bytes without a zero from reading past the buffer.
  info.name.assign(name.data(), strnlen(name.data(), name.size()));
  return info;
}

} // namespace host
