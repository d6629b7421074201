// `vexo3 logo` as a person runs it: the logo closes by itself after its
// time, the about box stays until a key or a click, and an argument it does
// not know is refused.
#include "host/logo_command.h"
#include "platform/media/tests/support/wav_file.h"
#include "platform/ui/dialog/painted_dialog.h"
#include "platform/ui/window/screen.h"
#include "support/host_run.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

TEST(LogoCommand, TheLogoClosesAfterItsTimeTheAboutBoxStays) {
  mediatest::TempDir dir;
  ASSERT_EQ(mkdir((dir.Path() + "/run").c_str(), 0700), 0);
  std::ofstream(dir.Path() + "/Config.ini") << "[Logo]\nTime=300\n";
  const std::string env = "QT_QPA_PLATFORM=offscreen VEXO_CONFIG_DIR=" + dir.Path();

  const hosttest::HostRun logo = hosttest::RunHost(dir.Path(), "logo", env);
  EXPECT_EQ(logo.status, 0) << logo.out;
  // Still open when it is stopped two seconds on.
  const hosttest::HostRun about =
      hosttest::RunHost(dir.Path(), "logo --about", "timeout 2 env " + env);
  EXPECT_EQ(about.status, 124) << about.out;
  const hosttest::HostRun bad = hosttest::RunHost(dir.Path(), "logo --nope", env);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("usage: vexo3 logo [--about]"), std::string::npos) << bad.out;
}

// Through the library loaded by name, on a screen: a second logo is
// refused and the first is raised over a window that took its place.
TEST(LogoCommand, ASecondLogoRaisesTheFirst) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  mediatest::TempDir dir;
  setenv("VEXO_CONFIG_DIR", dir.Path().c_str(), 1);
  static int argc = 1;
  static char name[] = "host_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  std::string why;
  auto logo = host::StartupLogo::Load(VEXO_BIN_DIR, &why);
  ASSERT_TRUE(logo) << why;
  const uint32_t first = logo->Launch();
  ASSERT_NE(first, 0u);
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  ui::PaintedDialog other(*ui::ParseDialogTemplate("DIALOG 0 0 40 20\nSTYLE POPUP\n"));
  ASSERT_TRUE(other.Create());
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  ASSERT_NE(ui::GetWidget(first), nullptr);
  ASSERT_EQ(QApplication::activeWindow(), ui::GetWidget(other.GetHwnd())->window());
  EXPECT_EQ(logo->Launch(), 0u);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), ui::GetWidget(first)->window());
  EXPECT_TRUE(win::IsWindow(first));
  logo.reset();
  unsetenv("VEXO_CONFIG_DIR");
}

} // namespace
