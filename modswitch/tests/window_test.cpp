#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "GameFolder.h"
#include "WindowHarness.h"
#include "src/Texts.h"
#include "vcl/qt/QtAccess.h"

using namespace modswitch_test;
using namespace vcl;
using vcl::qt::WidgetOf;

namespace {

const QString kInstalled = QString::fromUtf8("ZLMR włączony. Odpal FIFE 2004 i delektuj się grą!");
const QString kRemoved = QString::fromUtf8("ZLMR wyłączony. Aby uruchomic go ponownie wcisnij Install!");
const QString kOn = QString::fromUtf8("ZLMR włączony");
const QString kOff = QString::fromUtf8("ZLMR wyłączony");
const QString kUnknown = QString::fromUtf8("Stan nieznany");

template <class T>
T* As(TControl* control) {
  return qobject_cast<T*>(WidgetOf(control));
}

TEST(Window, LaidOutAsDesigned) {
  ScratchDir dir;
  WriteFile("Value.dat", "neither\r\n");  // both buttons keep their state from the design: enabled
  Window w;
  w.Show();
  QWidget* form = w.Widget();
  EXPECT_EQ(form->windowTitle(), "ZELMOR 2004 v.1.1 TOPAZ");
  EXPECT_EQ(static_cast<std::string>(Application->Title), "ZLMR 2004");
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form->font().pixelSize(), 11);
  EXPECT_FALSE(QApplication::windowIcon().isNull());

  // Every control where the design puts it, the form itself at its place on the screen with a fixed client size;
  // the tab chain in the design's order.
  std::map<int, QWidget*> tabChain;
  for (const DesignBounds& design : Form1Design) {
    const QRect rect(design.left, design.top, design.width, design.height);
    if (design.name == std::string("Form1")) {
      EXPECT_EQ(form->pos(), rect.topLeft());
      EXPECT_EQ(form->size(), rect.size());
      EXPECT_EQ(form->minimumSize(), rect.size());
      EXPECT_EQ(form->maximumSize(), rect.size());
      continue;
    }
    auto* control = dynamic_cast<TControl*>(w.form->FindComponent(design.name));
    ASSERT_NE(control, nullptr) << design.name;
    EXPECT_EQ(WidgetOf(control)->geometry(), rect) << design.name;
    EXPECT_EQ(WidgetOf(control)->parentWidget(), form) << design.name;
    if (auto* winControl = dynamic_cast<TWinControl*>(control)) {
      EXPECT_EQ(winControl->TabOrder, design.tabOrder) << design.name;
      // The bar never takes the focus, so Qt's chain holds only the others.
      if (WidgetOf(control)->focusPolicy() != Qt::NoFocus) tabChain[design.tabOrder] = WidgetOf(control);
    }
  }
  ASSERT_EQ(tabChain.size(), 4u);  // both buttons and both memos
  QWidget* previous = nullptr;
  for (const auto& [order, widget] : tabChain) {
    if (previous) {
      QWidget* next = previous->nextInFocusChain();
      while (next != widget && std::none_of(tabChain.begin(), tabChain.end(), [&](const auto& e) { return e.second == next; })) {
        next = next->nextInFocusChain();
      }
      EXPECT_EQ(next, widget) << "tab order " << order;
    }
    previous = widget;
  }

  TControl* memo2 = dynamic_cast<TControl*>(w.form->FindComponent("Memo2"));
  ASSERT_NE(memo2, nullptr);
  EXPECT_EQ(As<QPushButton>(w.form->GRAJ)->text(), "Install");
  EXPECT_EQ(As<QPushButton>(w.form->Button1)->text(), "Reset ");
  for (TControl* label : {static_cast<TControl*>(w.form->C), static_cast<TControl*>(w.form->Label1),
                          static_cast<TControl*>(w.form->Label2)}) {
    EXPECT_FALSE(As<QLabel>(label)->text().isEmpty());
    EXPECT_TRUE(WidgetOf(label)->isVisible());
  }
  for (TControl* memo : {static_cast<TControl*>(w.form->Memo), memo2}) {
    EXPECT_FALSE(WidgetOf(memo)->isVisible());
    EXPECT_EQ(As<QPlainTextEdit>(memo)->toPlainText(), "Memo");
  }
  QProgressBar* bar = As<QProgressBar>(w.form->Stat);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_EQ(WidgetOf(w.form->Stat)->focusPolicy(), Qt::NoFocus);
  QLabel* image = As<QLabel>(w.form->Image1);
  EXPECT_TRUE(image->hasScaledContents());
  EXPECT_EQ(image->pixmap().size(), QSize(570, 399));

  // Of the visible controls only the buttons take the focus: Tab goes from Install straight to Reset.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  EXPECT_TRUE(WidgetOf(w.form->GRAJ)->isEnabled());
  EXPECT_TRUE(WidgetOf(w.form->Button1)->isEnabled());
  WidgetOf(w.form->GRAJ)->setFocus();
  QTest::keyClick(form, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), WidgetOf(w.form->Button1));
}

struct StateCase {
  const char* name;
  std::optional<std::string> valueDat;  // nullopt: no file; "<folder>": a folder of that name
  bool install;
  bool reset;
  QString state;      // the state in words under the buttons
  const char* error;  // the error box's text after the folder's line (its first line, the folder, then this), or
                      // nullptr for none
  bool gameFolder = false;  // a "data" folder beside "Value.dat"
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class ActivationTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(ActivationTest, ButtonsFollowLineOne) {
  const StateCase& c = GetParam();
  ScratchDir dir;
  const bool folder = c.valueDat == "<folder>";
  if (folder) {
    std::filesystem::create_directory("Value.dat");
  } else if (c.valueDat) {
    WriteFile("Value.dat", *c.valueDat);
  }
  if (c.gameFolder) WriteTree(ModOffState());
  const Snapshot before = TakeSnapshot();
  Window w;
  w.Show();
  EXPECT_EQ(static_cast<bool>(w.form->GRAJ->Enabled), c.install);
  EXPECT_EQ(static_cast<bool>(w.form->Button1->Enabled), c.reset);
  EXPECT_EQ(WidgetOf(w.form->GRAJ)->isEnabled(), c.install);
  EXPECT_EQ(WidgetOf(w.form->Button1)->isEnabled(), c.reset);
  EXPECT_EQ(As<QLabel>(w.form->Label3)->text(), c.state);
  EXPECT_EQ(As<QProgressBar>(w.form->Stat)->value(), 0);
  if (c.error) {
    ASSERT_EQ(w.boxes.seen.size(), 1u);
    EXPECT_EQ(w.boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(w.boxes.seen[0].caption, "ZLMR 2004");
    // Where it looked, on a line of its own and never broken.
    const QStringList lines = w.boxes.seen[0].text.split('\n');
    ASSERT_EQ(lines.size(), 3) << w.boxes.seen[0].text.toStdString();
    EXPECT_EQ(lines[1], QString::fromStdString(std::filesystem::current_path().string()));
    EXPECT_EQ(lines[2], QString::fromUtf8(c.error));
    EXPECT_TRUE(w.boxes.seen[0].breaksAtBlanksOnly);
    EXPECT_EQ(w.form->StateList.Count, 0);
  } else {
    EXPECT_TRUE(w.boxes.seen.empty());
  }
  // Reading the state writes nothing; a press on a button that is off does nothing either.
  if (!c.install && !c.reset) {
    w.Click(w.form->GRAJ);
    w.Click(w.form->Button1);
    EXPECT_EQ(w.boxes.seen.size(), c.error ? 1u : 0u);
  }
  EXPECT_EQ(TakeSnapshot(), before);
  EXPECT_EQ(PathExists("Value.dat"), c.valueDat.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    ValueDat, ActivationTest,
    ::testing::Values(
        StateCase{"OneCrLf", "1\r\n", false, true, kOn, nullptr}, StateCase{"ZeroBare", "0", true, false, kOff, nullptr},
        StateCase{"ZeroLf", "0\n", true, false, kOff, nullptr}, StateCase{"ZeroCr", "0\r", true, false, kOff, nullptr},
        StateCase{"ZeroThenMore", "0\r\nnote\r\n", true, false, kOff, nullptr},
        StateCase{"OneTrailingBlank", "1 \r\n", true, true, kUnknown, nullptr},
        StateCase{"LeadingZero", "01\r\n", true, true, kUnknown, nullptr},
        StateCase{"Word", "installed\r\n", true, true, kUnknown, nullptr},
        StateCase{"EmptyLine", "\r\n1\r\n", true, true, kUnknown, nullptr},
        // No state: the box says where it looked and what to do, and neither button is offered.
        StateCase{"ZeroBytes", "", false, false, kUnknown,
                  "jest pusty. Wpisz w nim 0, gdy mod jest wyłączony, albo 1, gdy jest włączony."},
        StateCase{"NulFirst", std::string("\0" "1", 2), false, false, kUnknown,
                  "jest pusty. Wpisz w nim 0, gdy mod jest wyłączony, albo 1, gdy jest włączony."},
        StateCase{"OutsideAGameFolder", std::nullopt, false, false, kUnknown,
                  "Przełącznik trzeba uruchomić z folderu gry (tego, w którym jest folder data)."},
        StateCase{"MissingInAGameFolder", std::nullopt, false, false, kUnknown,
                  "Jeśli to folder gry, a mod jest wyłączony, utwórz w nim plik Value.dat z jednym wierszem: 0.", true},
        StateCase{"AFolder", "<folder>", false, false, kUnknown, "Is a directory."}),
    [](const auto& info) { return std::string(info.param.name); });

// Progress values the bar went through, in order.
class BarRecorder {
public:
  explicit BarRecorder(TForm1* form) {
    QObject::connect(qobject_cast<QProgressBar*>(WidgetOf(form->Stat)), &QProgressBar::valueChanged,
                     [this](int v) { values.push_back(v); });
  }
  std::vector<int> values;
};

// Ten ticks of eleven steps each climb from 0 one by one and stay at 100; after the message the bar is 0.
const std::vector<int> kTicksThenZero = [] {
  std::vector<int> v;
  for (int i = 1; i <= 100; ++i) v.push_back(i);
  v.push_back(0);
  return v;
}();

TEST(Window, InstallRunsThePlanRecordsStateAndShowsItsMessage) {
  ScratchDir dir;
  WriteTree(ModOffState());
  WriteFile("Value.dat", "0\r\nsecond line\r\n");
  Window w;
  w.Show();
  BarRecorder bar(w.form);
  w.Click(w.form->GRAJ);

  ASSERT_EQ(w.boxes.seen.size(), 1u);
  EXPECT_EQ(w.boxes.seen[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(w.boxes.seen[0].caption, "ZLMR 2004");
  EXPECT_EQ(w.boxes.seen[0].text, kInstalled);
  EXPECT_EQ(w.boxes.seen[0].barWhileShown, 100);
  EXPECT_LE(w.boxes.seen[0].offCentre.manhattanLength(), 2);
  EXPECT_EQ(bar.values, kTicksThenZero);
  EXPECT_FALSE(w.form->GRAJ->Enabled);
  EXPECT_TRUE(w.form->Button1->Enabled);
  EXPECT_EQ(As<QLabel>(w.form->Label3)->text(), kOn);
  Snapshot on = ModOnState();
  on["Value.dat"] = "1\r\nsecond line\r\n";
  EXPECT_EQ(TakeSnapshot(), on);
}

TEST(Window, ResetThenInstallAlternate) {
  ScratchDir dir;
  WriteTree(ModOnState());
  WriteFile("Value.dat", "1");
  Window w;
  w.Show();
  EXPECT_FALSE(w.form->GRAJ->Enabled);
  BarRecorder bar(w.form);
  w.Click(w.form->Button1);

  ASSERT_EQ(w.boxes.seen.size(), 1u);
  EXPECT_EQ(w.boxes.seen[0].text, kRemoved);
  EXPECT_EQ(w.boxes.seen[0].caption, "ZLMR 2004");
  EXPECT_EQ(w.boxes.seen[0].barWhileShown, 100);
  EXPECT_EQ(bar.values, kTicksThenZero);
  EXPECT_TRUE(w.form->GRAJ->Enabled);
  EXPECT_FALSE(w.form->Button1->Enabled);
  EXPECT_EQ(As<QLabel>(w.form->Label3)->text(), kOff);
  Snapshot off = ModOffState();
  off["Value.dat"] = "0\r\n";
  EXPECT_EQ(TakeSnapshot(), off);

  w.Click(w.form->GRAJ);
  ASSERT_EQ(w.boxes.seen.size(), 2u);
  EXPECT_EQ(w.boxes.seen[1].text, kInstalled);
  Snapshot on = ModOnState();
  on["Value.dat"] = "1\r\n";
  EXPECT_EQ(TakeSnapshot(), on);
  EXPECT_EQ(As<QProgressBar>(w.form->Stat)->value(), 0);
  EXPECT_EQ(As<QLabel>(w.form->Label3)->text(), kOn);
}

// A switch stopped half-way is taken back while the bar had moved; once the cause is gone the same button works.
TEST(Window, UndoneSwitchLeavesTheWindowAsItWasAndCanBeRunAgain) {
  ScratchDir dir;
  WriteTree(ModOffState());
  WriteFile("Value.dat", "0\r\n");
  std::filesystem::create_directory("data/gui/team/ktrophies.big");
  const Snapshot before = TakeSnapshot();
  Window w;
  w.Show();
  BarRecorder bar(w.form);
  w.Click(w.form->GRAJ);

  ASSERT_EQ(w.boxes.seen.size(), 1u);
  EXPECT_EQ(w.boxes.seen[0].icon, QMessageBox::Critical);
  EXPECT_EQ(w.boxes.seen[0].text, QString::fromUtf8("Nie można przenieść pliku\ndata/gui/team/trophies.big\ndo\n"
                                                    "data/gui/team/ktrophies.big:\nnazwa jest już zajęta.\n"
                                                    "Nic nie zostało zmienione."));
  EXPECT_TRUE(w.boxes.seen[0].breaksAtBlanksOnly);
  EXPECT_EQ(w.boxes.seen[0].barWhileShown, 0);
  ASSERT_FALSE(bar.values.empty());
  EXPECT_EQ(bar.values.back(), 0);
  EXPECT_GT(*std::max_element(bar.values.begin(), bar.values.end()), 0);
  EXPECT_TRUE(w.form->GRAJ->Enabled);
  EXPECT_FALSE(w.form->Button1->Enabled);
  EXPECT_EQ(As<QLabel>(w.form->Label3)->text(), kOff);
  EXPECT_EQ(TakeSnapshot(), before);

  std::filesystem::remove("data/gui/team/ktrophies.big");
  w.Click(w.form->GRAJ);
  ASSERT_EQ(w.boxes.seen.size(), 2u);
  EXPECT_EQ(w.boxes.seen[1].text, kInstalled);
  Snapshot on = ModOnState();
  on["Value.dat"] = "1\r\n";
  EXPECT_EQ(TakeSnapshot(), on);
  EXPECT_FALSE(w.form->GRAJ->Enabled);
  EXPECT_TRUE(w.form->Button1->Enabled);
}

TEST(Window, StepProgressTicks) {
  ScratchDir dir;
  WriteFile("Value.dat", "0");
  Window w;
  struct Case {
    int from;
    int ticks;
    int to;
  };
  for (const Case& c : {Case{0, 1, 11}, Case{95, 1, 100}, Case{100, 1, 11}, Case{0, 10, 100}, Case{50, 5, 100}, Case{100, 10, 100}}) {
    w.form->Stat->Position = c.from;
    for (int i = 0; i < c.ticks; ++i) w.form->StepProgress();
    EXPECT_EQ(w.form->Stat->Position, c.to) << c.from << " + " << c.ticks;
    EXPECT_EQ(As<QProgressBar>(w.form->Stat)->value(), c.to);
  }
  w.form->Stat->Position = 250;  // held at the maximum
  EXPECT_EQ(w.form->Stat->Position, 100);
}

TEST(Window, ClosingWritesNothing) {
  ScratchDir dir;
  WriteTree(ModOffState());
  WriteFile("Value.dat", "0");
  const Snapshot before = TakeSnapshot();
  Window w;
  w.Show();
  EXPECT_TRUE(w.Widget()->close());
  QCoreApplication::processEvents();
  EXPECT_EQ(TakeSnapshot(), before);
}

TEST(Window, ScreenshotArtifact) {
  ScratchDir dir;
  WriteFile("Value.dat", "0\r\n");
  Window w;
  w.Show();
  w.form->Stat->Position = 55;
  const QImage shot = w.Widget()->grab().toImage();
  const QString path = QStringLiteral(MODSWITCH_ARTIFACT_DIR "/modswitch-window.png");
  ASSERT_TRUE(shot.save(path));
  const QImage saved(path);
  EXPECT_EQ(saved.size(), QSize(400, 355));
  // The stretched title picture fills the top: its sky and its pitch differ.
  EXPECT_NE(saved.pixelColor(200, 40), saved.pixelColor(200, 280));
  // The bar's empty part is a trough, darker than the window around it, not the light field of a text box.
  EXPECT_LT(saved.pixelColor(380, 320).lightness() + 10, saved.pixelColor(110, 300).lightness());
  // The state in words sits on the window's colour over the picture, under the buttons.
  EXPECT_EQ(saved.pixelColor(282, 74), saved.pixelColor(110, 300));
}

TEST(Assets, TitlePictureAndIcon) {
  QFile title(MODSWITCH_ASSET_DIR "/title.png");
  ASSERT_TRUE(title.open(QIODevice::ReadOnly));
  const QByteArray head = title.read(26);
  // PNG header: 570 x 399, 8 bits per channel, truecolour without alpha, that is 24 bits per pixel.
  EXPECT_EQ(head.mid(16, 8), QByteArray("\x00\x00\x02\x3a\x00\x00\x01\x8f", 8));
  EXPECT_EQ(head.at(24), 8);
  EXPECT_EQ(head.at(25), 2);
  const QImage icon(MODSWITCH_ASSET_DIR "/modswitch.png");
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_LE(icon.colorCount(), 256);
  EXPECT_GT(icon.colorCount(), 0);
}

// This test program, copied once into a folder every user can enter: the build tree may be private (a clone
// in root's home folder), and the unprivileged child must not need to reach it.
std::string ReachableCopyOfThisProgram() {
  namespace fsys = std::filesystem;
  static const std::string copy = [] {
    std::string folder = (fsys::temp_directory_path() / "modswitch-program-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return std::string();
    const fsys::path program = fsys::path(folder) / "modswitch_window_test";
    std::error_code ec;
    fsys::copy_file(MODSWITCH_WINDOW_TEST_PROGRAM, program, ec);
    fsys::permissions(folder, fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec |
                                  fsys::perms::others_read | fsys::perms::others_exec, ec);
    static const std::string removeAtExit = folder;
    std::atexit([] {
      std::error_code ignored;
      fsys::remove_all(removeAtExit, ignored);
    });
    return ec ? std::string() : program.string();
  }();
  return copy;
}

// Runs this test program with `args` as an unprivileged user when the tests run as root, since nothing is
// write-protected for root; returns what it wrote on standard output.
std::string RunAsOrdinaryUser(const std::vector<std::string>& childArgs) {
  const std::string self = ReachableCopyOfThisProgram();
  if (self.empty()) return "no copy of the test program";
  std::vector<std::string> args;
  if (::geteuid() == 0) args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  args.push_back(self);
  args.insert(args.end(), childArgs.begin(), childArgs.end());

  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) output += "exit status " + std::to_string(status);
  return output;
}

// A switch that the system refuses, played in the real window by an ordinary user: an error box names the file
// and the reason, every file is back where it was, "Value.dat" is untouched, the buttons are as they were and
// the bar is empty.
struct RefusedCase {
  const char* name;
  bool install;                        // Install on a mod-off folder, or Reset on a mod-on one
  std::vector<std::string> protect;    // folders and files made write-protected, "." the game folder
  std::vector<std::string> inTheWay;   // folders made where the plan moves files
  Snapshot extra;                      // files added to the folder
  const char* text;                    // the error box's text
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedSwitch : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSwitch, ErrorBoxAndNothingChanged) {
  const RefusedCase& c = GetParam();
  namespace fsys = std::filesystem;
  ScratchDir dir;
  WriteTree(c.install ? ModOffState() : ModOnState());
  WriteTree(c.extra);
  WriteFile("Value.dat", c.install ? "0\r\nnote\r\n" : "1\r\n");
  for (const std::string& folder : c.inTheWay) fsys::create_directories(folder);
  // Everything is the ordinary user's to change, except what the case protects.
  for (const auto& entry : fsys::recursive_directory_iterator(".")) {
    fsys::permissions(entry.path(), entry.is_directory() ? fsys::perms::all : fsys::perms::owner_read |
                      fsys::perms::owner_write | fsys::perms::group_read | fsys::perms::group_write |
                      fsys::perms::others_read | fsys::perms::others_write);
  }
  fsys::permissions(".", fsys::perms::all);
  for (const std::string& path : c.protect) {
    fsys::permissions(path, fsys::perms::owner_write | fsys::perms::group_write | fsys::perms::others_write,
                      fsys::perm_options::remove);
  }
  const Snapshot files = TakeSnapshot();
  const std::vector<std::string> folders = Folders();

  const std::string output = RunAsOrdinaryUser({"--play-child", dir.Path(), c.install ? "Install" : "Reset"});

  std::string text;
  for (const char* p = c.text; *p; ++p) text += *p == '\n' ? std::string("\\n") : std::string(1, *p);
  EXPECT_EQ(output, "box " + std::to_string(static_cast<int>(QMessageBox::Critical)) + " 0 ZLMR 2004|" + text +
                        "\nbar 0\nbuttons " + (c.install ? "1 0" : "0 1") + "\n");
  fsys::permissions(".", fsys::perms::all);
  EXPECT_EQ(TakeSnapshot(), files);
  EXPECT_EQ(Folders(), folders);
}

INSTANTIATE_TEST_SUITE_P(
    Window, RefusedSwitch,
    ::testing::Values(
        RefusedCase{"WriteProtectedStadiumFolder", true, {"data/gui/stad"}, {}, {},
                    "Nie można przenieść pliku\ndata/gui/stad/1.big\ndo\ndata/gui/stad/kop1.big:\n"
                    "Permission denied.\nNic nie zostało zmienione."},
        RefusedCase{"WriteProtectedLastFolder", true, {"data/gui/kits"}, {}, {},
                    "Nie można przenieść pliku\ndata/gui/kits/mk319.big\ndo\ndata/gui/kits/k319.big:\n"
                    "Permission denied.\nNic nie zostało zmienione."},
        RefusedCase{"WriteProtectedFolderAfterAStrayWasCleared", false, {"data/gui/team"}, {},
                    {{"data/gui/stad/zlmr3.big", "stray"}},
                    "Nie można przenieść pliku\ndata/gui/team/76.big\ndo\ndata/gui/team/m76.big:\n"
                    "Permission denied.\nNic nie zostało zmienione."},
        RefusedCase{"WriteProtectedStateFile", true, {"Value.dat"}, {}, {},
                    "Cannot create file \"Value.dat\". Permission denied."},
        RefusedCase{"WriteProtectedGameFolder", true, {"."}, {}, {},
                    "Cannot create file \"Value.dat\". Permission denied."},
        RefusedCase{"TargetNameTakenByAFolder", true, {}, {"data/gui/team/k76.big"}, {},
                    "Nie można przenieść pliku\ndata/gui/team/76.big\ndo\ndata/gui/team/k76.big:\n"
                    "nazwa jest już zajęta.\nNic nie zostało zmienione."},
        RefusedCase{"LiveNameTakenByACaseVariant", true, {}, {}, {{"data/gui/stad/1.BIG", "player's"}},
                    "Nie można przenieść pliku\ndata/gui/stad/zlmr1.big\ndo\ndata/gui/stad/1.BIG:\n"
                    "nazwa jest już zajęta.\nNic nie zostało zmienione."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
