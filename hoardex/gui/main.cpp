// hoardex-gui: the archive window. "hoardex-gui game.big" opens it on an
// archive.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include "hoardex/gui/main_window.h"
#include "hoardex/version.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("hoardex-gui");
  QApplication::setApplicationVersion(HOARDEX_TOOL_VERSION);
  QApplication::setDesktopFileName("org.hoardex.browser");
  QApplication::setWindowIcon(QIcon(":/hoardex-gui/icon.png"));

  QCommandLineParser options;
  options.setApplicationDescription("Look inside BIG archives, take files out and put files in.");
  options.addHelpOption();
  options.addVersionOption();
  options.addPositionalArgument("archive", "The BIG archive to open.", "[archive]");
  // Ends the program itself for --help, --version or an unknown option, so the window is built
  // only for a command line that parsed.
  options.process(app);

  hoardex::gui::MainWindow window;
  window.show();
  // Just the first archive named is opened and further ones are ignored; without one the window
  // starts empty.
  if (!options.positionalArguments().isEmpty()) window.OpenArchive(options.positionalArguments().front());
  return app.exec();
}
