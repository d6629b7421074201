/*
 * Keeps one process-wide State for the logo module: its resource bundle, settings read from an ini
 * file, the one logo or About dialog that may be open, the MCI music device and a message-only
 * window that hears when the music ends. LaunchLogo and LaunchAboutDlg do nothing until Attach has
 * succeeded; Attach loads the bundle, reads the settings, creates the notice window, registers the
 * sequencer device if needed and starts the "Music" key's music. Each dialog clears its record in
 * State through its gone callback. Detach gives back the dialog, the music and the notice window,
 * and music plays only when VEXO_PLATFORM names the 9x family.
 */
#include "logo/library.h"

#include "logo/bivane.h"
#include "platform/media/mci.h"
#include "platform/media/sequencer.h"
#include "platform/res/bundle.h"
#include "platform/res/dialog_resource.h"
#include "platform/sys/ascii.h"
#include "platform/sys/library.h"
#include "platform/sys/log.h"
#include "platform/ui/window/screen.h"

#include <cstdlib>
#include <memory>
#include <optional>

namespace logo {
namespace {

namespace mci = media::mci;

// String ids read from the bundle through Text; kTemplate names the dialog template.
constexpr uint32_t kImageName = 1;
constexpr uint32_t kAboutFont = 3;
constexpr uint32_t kMusicName = 4;
constexpr int kTemplate = 130;
constexpr const char* kNoticeClass = "BivaneMusicNotice";

// The window that hears the music's end.
class NoticeWindow : public win::Window {
public:
  win::LResult WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) override;
};

// One per process, reached only through S().
struct State {
  bool attached = false;
  std::optional<res::Bundle> bundle;
  std::string folder;
  std::string iniPath;
  Settings settings;
  std::string imagePath;
  CLogoDialog* dialog = nullptr;
  // Zero means no music device is open.
  mci::DeviceId music = 0;
  NoticeWindow notice;
};

State& S() {
  // Freed when the library unloads; Detach has given its holdings back.
  static State state;
  return state;
}

// True only when VEXO_PLATFORM is set and equals "9x" in any letter case.
bool NineXFamily() {
  const char* setting = std::getenv("VEXO_PLATFORM");
  return setting && sys::EqualIgnoringAsciiCase(setting, "9x");
}

win::LResult NoticeWindow::WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) {
  // A notice for another device, or a superseded one, leaves the current music alone; every
  // message still reaches DefWindowProc.
  if (message == win::MM_MCINOTIFY && static_cast<mci::DeviceId>(lParam) == S().music &&
      wParam != mci::kNotifySuperseded)
    ReleaseMusic();
  return win::DefWindowProc(GetHwnd(), message, wParam, lParam);
}

std::string Text(uint32_t id) {
  // Empty when no bundle is loaded, as after Detach.
  return S().bundle ? S().bundle->StringBytes(id) : std::string();
}

void PlayKey(std::string_view key) {
  State& s = S();
  // With no music file found for the key, the music already playing is left as it is.
  if (auto path = MusicPath(s.iniPath, key, s.folder, Text(kMusicName)))
    StartMusic(*path);
}

void Forget(CLogoDialog* dialog) {
  // A gone callback from an older dialog must not clear the pointer to a newer one.
  if (S().dialog == dialog)
    S().dialog = nullptr;
}

void DestroyOpenDialog() {
  if (CLogoDialog* d = S().dialog) {
    // Cleared first, so the gone callback that destruction runs finds nothing left to forget.
    S().dialog = nullptr;
    if (d->GetMode() == Mode::About)
      ReleaseMusic();
    if (d->GetHwnd())
      win::DestroyWindow(d->GetHwnd()); // the object deletes itself after
    else
      delete d;
  }
}

CLogoDialog* OpenNew(Mode mode) {
  State& s = S();
  std::string why;
  std::optional<ui::DialogTemplate> dialogTemplate;
  if (s.bundle)
    dialogTemplate = res::LoadDialogTemplate(*s.bundle, kTemplate, &why);
  // With no bundle, why stays empty in the warning.
  if (!dialogTemplate) {
    sys::Warn("logo", "no dialog template: %s", why.c_str());
    return nullptr;
  }
  DialogSetup setup;
  setup.mode = mode;
  setup.custom = s.settings.Custom();
  setup.blackness = s.settings.blackness != 0;
  setup.intervalMs = static_cast<uint32_t>(s.settings.timeMs);
  setup.imagePath = s.imagePath;
  setup.fontSpec = Text(kAboutFont);
  for (uint32_t i = 0; i < setup.texts.size(); ++i)
    setup.texts[i] = Text(kFirstAboutText + i);
  if (mode == Mode::About)
    setup.onClose = [] { ReleaseMusic(); };
  auto* dialog = new CLogoDialog(std::move(*dialogTemplate), std::move(setup));
  // Set before Create, so a window that is gone again during Create has already been forgotten;
  // returning s.dialog below then gives nullptr.
  s.dialog = dialog;
  // The object tells the library when it goes, whichever way it is closed.
  dialog->SetGoneCallback([dialog] { Forget(dialog); });
  if (!dialog->Create()) {
    s.dialog = nullptr;
    delete dialog;
    return nullptr;
  }
  return s.dialog;
}

} // namespace

bool Attach(const std::string& folder) {
  State& s = S();
  // A second Attach changes nothing and reports success.
  if (s.attached)
    return true;
  res::MissingBundleBox box;
  box.text = "rBivane.dll is not found!";
  s.bundle = res::LoadAtStart("rBivane", folder, box);
  if (!s.bundle)
    return false;
  s.attached = true;
  s.folder = folder;
  const char* configDir = std::getenv("VEXO_CONFIG_DIR");
  // An empty VEXO_CONFIG_DIR counts as unset.
  s.iniPath = ConfigPathIn(configDir && *configDir ? std::string(configDir) : folder);
  s.settings = ReadSettings(s.iniPath);
  // Registered once per process; the factory makes no object because each window's object is
  // handed in through CreateParams.
  static const bool registered = win::RegisterClass(
      {kNoticeClass, 0, [] { return std::unique_ptr<win::Window>(); }});
  (void)registered;
  if (!s.notice.GetHwnd()) {
    win::CreateParams p;
    p.className = kNoticeClass;
    p.parent = win::kHwndMessage;
    p.object = &s.notice;
    win::CreateWindow(p);
  }
  if (!mci::IsDeviceTypeRegistered(kMusicDeviceType))
    media::RegisterSequencerDevice();
  // Runs after folder, iniPath and settings are set, which MusicPath reads.
  PlayKey("Music");
  s.imagePath = ImagePath(s.settings, folder, Text(kImageName)).value_or(std::string());
  return true;
}

void Detach() {
  State& s = S();
  if (!s.attached)
    return;
  // The dialog goes first, as an About dialog releases the music; the music is then closed while
  // the notice window still exists.
  DestroyOpenDialog();
  ReleaseMusic();
  if (s.notice.GetHwnd())
    win::DestroyWindow(s.notice.GetHwnd());
  // Folder, paths and settings stay; the next Attach sets them again.
  s.bundle.reset();
  s.attached = false;
}

bool Attached() {
  return S().attached;
}

const Settings& CurrentSettings() {
  return S().settings;
}

const std::string& ImagePathInUse() {
  return S().imagePath;
}

CLogoDialog* OpenDialog() {
  return S().dialog;
}

uint32_t MusicDevice() {
  return S().music;
}

void StartMusic(const std::string& path) {
  ReleaseMusic();
  // Off the 9x family no music plays, but any earlier music has still been released.
  if (!NineXFamily())
    return;
  mci::OpenParams open;
  open.type = kMusicDeviceType;
  open.element = path;
  mci::DeviceId id = 0;
  if (mci::Open(open, &id) != mci::kOk || !id)
    return;
  // Stored before the commands so a failing one is closed by ReleaseMusic.
  S().music = id;
  std::string port;
  if (mci::SendCommand(id, "status port", &port, 64) != mci::kOk ||
      mci::SendCommand(id, "play from 0 notify", nullptr, 0, S().notice.GetHwnd()) != mci::kOk)
    ReleaseMusic();
}

void ReleaseMusic() {
  State& s = S();
  if (!s.music)
    return;
  const mci::DeviceId id = s.music;
  // Zeroed before closing, so a notice sent during the close matches no device and ReleaseMusic
  // does not run again.
  s.music = 0;
  mci::SendCommand(id, "close");
}

} // namespace logo

extern "C" {

__attribute__((visibility("default"))) int32_t Bivane_Attach(void) {
  // The folder is that of the module holding this function.
  return logo::Attach(sys::ModuleFolder(reinterpret_cast<const void*>(&Bivane_Attach))) ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t Bivane_Detach(void) {
  logo::Detach();
  return 1;
}

__attribute__((visibility("default"))) uint32_t LaunchLogo(uint32_t) {
  if (!logo::Attached())
    return 0;
  // With a dialog already open it is brought to the front and 0 is returned, not its window.
  if (logo::CLogoDialog* open = logo::OpenDialog()) {
    ui::SetForegroundWindow(open->GetHwnd());
    return 0;
  }
  logo::CLogoDialog* d = logo::OpenNew(logo::Mode::Logo);
  return d ? d->GetHwnd() : 0;
}

__attribute__((visibility("default"))) void DrawTextLogo(const char* text) {
  if (logo::CLogoDialog* d = logo::OpenDialog(); d && text)
    d->DrawTextLine(text);
}

__attribute__((visibility("default"))) void SinkDownLogo(void) {
  logo::DestroyOpenDialog();
}

__attribute__((visibility("default"))) void LaunchAboutDlg(uint32_t) {
  if (!logo::Attached())
    return;
  // The old dialog and music go before the About music starts and the About dialog opens; that
  // dialog's close releases the music.
  logo::DestroyOpenDialog();
  logo::ReleaseMusic();
  logo::PlayKey("MusicAbout");
  logo::OpenNew(logo::Mode::About);
}

__attribute__((visibility("default"))) void LogoMusicOff(void) {
  logo::ReleaseMusic();
}

} // extern "C"
