// Test host: one QApplication for all window tests. With "--play-child DIR BUTTON" the binary instead presses
// one button in DIR and prints what it saw; the tests run it so as an unprivileged user.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstring>

#include "WindowHarness.h"
#include "src/Texts.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 4 && std::strcmp(argv[1], "--play-child") == 0) {
    vcl::Application->Initialize(argc, argv);
    vcl::Application->Title = kApplicationTitle;
    const int rc = modswitch_test::PlayAndReport(argv[2], argv[3]);
    vcl::Application->Finalize();
    return rc;
  }
  ::testing::InitGoogleTest(&argc, argv);
  vcl::Application->Initialize(argc, argv);
  vcl::Application->Title = kApplicationTitle;
  const int rc = RUN_ALL_TESTS();
  vcl::Application->Finalize();
  return rc;
}
