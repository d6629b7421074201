/*
 * Makes sure a font family can be used, registering a font file from a folder when it cannot.
 * Lookup and registration go through Qt's font database when a GUI application exists, and through
 * fontconfig otherwise. A successful registration stores the file's path in the settings store; a
 * failed one shows an error box and gives 0.
 */
#include "core/player/musicfont.h"

#include "platform/gdi/font.h"
#include "platform/sys/settings_store.h"
#include "platform/ui/modal/messagebox.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <fontconfig/fontconfig.h>

namespace core {
namespace {

// The registered path is stored under this key and value name.
constexpr const char* kFontsKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";
constexpr const char* kFontValue = "Duzuvevi Regular (TrueType)";

// Qt's font database exists only with a GUI application, and asking for it
// without one ends the process.
bool HasQtFontDatabase() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Lists the fonts that match the family alone; any match counts as found. Each fontconfig object
// that was made is destroyed on every path.
bool FontconfigHasFamily(const std::string& family) {
  if (!FcInit())
    return false;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  bool found = false;
  if (pattern && objects &&
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()))) {
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    found = fonts && fonts->nfont > 0;
    if (fonts)
      FcFontSetDestroy(fonts);
  }
  if (objects)
    FcObjectSetDestroy(objects);
  if (pattern)
    FcPatternDestroy(pattern);
  return found;
}

// Without Qt, the file is added to fontconfig's current configuration.
bool AddFontFile(const std::string& path) {
  if (HasQtFontDatabase())
    return gdi::AddFontFile(path);
  return FcInit() &&
         FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

} // namespace

bool FontFamilyExists(std::string_view family) {
  // An empty family is never found.
  if (family.empty())
    return false;
  if (HasQtFontDatabase())
    return QFontDatabase::hasFamily(QString::fromUtf8(family.data(), family.size()));
  return FontconfigHasFamily(std::string(family));
}

int RegisterFont(const std::string& folder, const std::string& fileName) {
  const std::string path = folder + "/" + fileName;
  if (!AddFontFile(path)) {
    ui::MessageBox("Failed to add font resource!", "Error", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return 0;
  }
  sys::SettingsStore().SetString(kFontsKey, kFontValue, path);
  return 1;
}

bool EnsureFontFamily(std::string_view family, const std::string& folder,
                      const std::string& fileName) {
  // Registration is tried only when the family is missing, so an already present family never
  // writes the setting.
  return FontFamilyExists(family) || RegisterFont(folder, fileName) == 1;
}

bool EnsureMusicFont(const std::string& folder) {
  return EnsureFontFamily(kMusicFontFamily, folder, kMusicFontFile);
}

} // namespace core
