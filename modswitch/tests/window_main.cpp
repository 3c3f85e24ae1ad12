// Test host: one QApplication for all window tests. With "--readonly-install-child DIR" the binary instead
// plays one Install in DIR and prints what it saw; the read-only test runs it as an unprivileged user.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstring>

#include "WindowHarness.h"
#include "src/Texts.h"
#include "vcl/Forms.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], "--readonly-install-child") == 0) {
    vcl::Application->Initialize(argc, argv);
    vcl::Application->Title = kApplicationTitle;
    const int rc = modswitch_test::PlayInstallAndReport(argv[2]);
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
