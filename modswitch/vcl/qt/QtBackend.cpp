// Qt 6 Widgets backend of the class library.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <memory>

#include "vcl/Backend.h"
#include "vcl/CodePage.h"
#include "vcl/qt/QtAccess.h"

namespace vcl {

struct ControlHandle {
  QPointer<QWidget> widget;
};

namespace {

std::unique_ptr<QApplication> qtApplication;

// The program's active form in the class library's sense: message boxes count as forms, the error box does
// not. A form is activated again only after another form was active, not when the program itself regains
// the focus.
TForm* activeForm = nullptr;

QString ToQString(const AnsiString& text) { return QString::fromStdString(Cp1250ToUtf8(text)); }

const QString kResourcePrefix = QStringLiteral(":/vcl-res/");

class FormWidget : public QWidget {
public:
  explicit FormWidget(TForm* form) : form_(form) {}
  ~FormWidget() override {
    if (activeForm == form_) activeForm = nullptr;
  }

  // Makes the form the active one; its handler runs from the message loop, not from inside Qt's activation
  // bookkeeping, since it may open boxes.
  void BecomeActive() {
    if (activeForm == form_) return;
    activeForm = form_;
    QMetaObject::invokeMethod(this, [this] { form_->Activate(); }, Qt::QueuedConnection);
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowActivate) BecomeActive();
    return QWidget::event(e);
  }

private:
  TForm* form_;
};

ControlHandlePtr Wrap(QWidget* widget) { return ControlHandlePtr(new ControlHandle{widget}); }

// Lines of a box break at blanks only, since the boxes name files and folders, which must stay whole. A word
// joiner goes wherever two characters meet of which either is no letter or digit: after a slash, around a dot
// or a dash, where the line breaker would otherwise break.
QString BreakingAtBlanksOnly(const QString& text) {
  QString out;
  out.reserve(text.size() * 2);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (i > 0) {
      const QChar before = text[i - 1];
      const QChar after = text[i];
      if (!before.isSpace() && !after.isSpace() && !(before.isLetterOrNumber() && after.isLetterOrNumber())) {
        out += QChar(0x2060);
      }
    }
    out += text[i];
  }
  return out;
}

void RunBox(QMessageBox::Icon icon, const AnsiString& caption, const AnsiString& text, bool isForm) {
  QMessageBox box(icon, ToQString(caption), BreakingAtBlanksOnly(ToQString(text)), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  if (isForm) activeForm = nullptr;
  box.exec();
}

}  // namespace

namespace backend {

void Initialize(int& argc, char** argv) {
  if (qtApplication || QApplication::instance()) return;
  qtApplication = std::make_unique<QApplication>(argc, argv);
  // The installed desktop entry, whose name the desktop shows for the window.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.hoardex.modswitch"));
  if (QFile::exists(kResourcePrefix + "MAINICON")) QApplication::setWindowIcon(QIcon(kResourcePrefix + "MAINICON"));
}

void RunMessageLoop() {
  if (qtApplication) qtApplication->exec();
}

void Shutdown() {
  activeForm = nullptr;
  qtApplication.reset();
}

ControlHandlePtr CreateForm(TForm* form) {
  auto* widget = new FormWidget(form);
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  return Wrap(widget);
}

ControlHandlePtr CreateButton(std::function<void()> onClick) {
  auto* button = new QPushButton;
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
  return Wrap(button);
}

ControlHandlePtr CreateLabel() {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(true);
  return Wrap(label);
}

ControlHandlePtr CreateMemo() {
  auto* memo = new QPlainTextEdit;
  return Wrap(memo);
}

ControlHandlePtr CreateProgressBar() {
  auto* bar = new QProgressBar;
  bar->setTextVisible(false);
  bar->setFocusPolicy(Qt::NoFocus);
  // A disabled bar only takes no input; it shows its progress as brightly as an enabled one. Its groove is a
  // shade darker than the window, as a trough: in the colour of a text field an empty bar looks like one.
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Active, QPalette::Base, palette.color(QPalette::Active, QPalette::Window).darker(112));
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::Window, QPalette::Base, QPalette::Button}) {
    palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
  }
  bar->setPalette(palette);
  return Wrap(bar);
}

ControlHandlePtr CreateImage() {
  auto* image = new QLabel;
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return Wrap(image);
}

void DestroyHandle(ControlHandle* handle) {
  if (!handle) return;
  delete handle->widget.data();
  delete handle;
}

void SetParent(ControlHandle& child, ControlHandle* parent, bool visible) {
  if (!child.widget) return;
  child.widget->setParent(parent ? parent->widget.data() : nullptr);
  if (parent) child.widget->setVisible(visible);
}

void SetBounds(ControlHandle& handle, int left, int top, int width, int height) {
  if (!handle.widget) return;
  if (handle.widget->isWindow()) {
    handle.widget->move(left, top);  // the frame's place on the screen
    handle.widget->resize(width, height);
  } else {
    handle.widget->setGeometry(left, top, width, height);
  }
}

void SetEnabled(ControlHandle& handle, bool enabled) {
  if (handle.widget) handle.widget->setEnabled(enabled);
}

void SetVisible(ControlHandle& handle, bool visible) {
  if (!handle.widget) return;
  // A top-level window appears only through ShowForm.
  if (!handle.widget->isWindow() || !visible) handle.widget->setVisible(visible);
}

void SetText(ControlHandle& handle, const AnsiString& text) {
  QWidget* widget = handle.widget;
  if (!widget) return;
  const QString qtext = ToQString(text);
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(qtext);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(qtext);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    memo->setPlainText(qtext);
  } else if (widget->isWindow()) {
    widget->setWindowTitle(qtext);
  }
}

void SetAlignment(ControlHandle& label, TAlignment alignment) {
  if (auto* widget = qobject_cast<QLabel*>(label.widget.data())) {
    widget->setAlignment(alignment == taCenter ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  }
}

void SetProgress(ControlHandle& handle, int min, int max, int position) {
  if (auto* bar = qobject_cast<QProgressBar*>(handle.widget.data())) {
    bar->setRange(min, max);
    bar->setValue(position);
  }
}

void SetStretch(ControlHandle& handle, bool stretch) {
  if (auto* image = qobject_cast<QLabel*>(handle.widget.data())) image->setScaledContents(stretch);
}

bool LoadPicture(ControlHandle& handle, const AnsiString& resourceName) {
  auto* image = qobject_cast<QLabel*>(handle.widget.data());
  if (!image) return false;
  QPixmap pixmap(kResourcePrefix + QString::fromStdString(resourceName));
  if (pixmap.isNull()) return false;
  image->setPixmap(pixmap);
  return true;
}

void SetTabChain(const std::vector<ControlHandle*>& chain) {
  // Qt links only widgets that can take the focus; the others keep their rank in the class library.
  QWidget* previous = nullptr;
  for (ControlHandle* handle : chain) {
    QWidget* widget = handle->widget;
    if (!widget || widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void SetFormBorder(ControlHandle& form, TFormBorderStyle style, int clientWidth, int clientHeight) {
  QWidget* widget = form.widget;
  if (!widget) return;
  if (style == bsToolWindow) {
    // A caption with a close box only, and a size the user cannot change.
    widget->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    widget->setFixedSize(clientWidth, clientHeight);
  } else {
    widget->setWindowFlags(Qt::Window);
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(clientWidth, clientHeight);
  }
}

void SetFormColor(ControlHandle& form, TColor color) {
  if (!form.widget) return;
  if (color == clBtnFace) {
    QPalette palette = form.widget->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    form.widget->setPalette(palette);
    form.widget->setAutoFillBackground(true);
  }
}

void SetFormFont(ControlHandle& form, const TFont& font) {
  if (!form.widget) return;
  QFont qfont(QString::fromStdString(font.Name));
  qfont.setStyleHint(QFont::SansSerif);
  if (font.Height < 0) qfont.setPixelSize(-font.Height);
  form.widget->setFont(qfont);
}

void ShowForm(ControlHandle& form) {
  if (!form.widget) return;
  form.widget->show();
  form.widget->raise();
  form.widget->activateWindow();
  // A shown form is the program's active form even when the window manager keeps the focus elsewhere.
  if (auto* formWidget = dynamic_cast<FormWidget*>(form.widget.data())) formWidget->BecomeActive();
}

void CloseForm(ControlHandle& form) {
  if (form.widget) form.widget->close();
}

void ShowMessageBox(const AnsiString& caption, const AnsiString& text) {
  RunBox(QMessageBox::NoIcon, caption, text, true);
}

void ShowErrorBox(const AnsiString& caption, const AnsiString& text) {
  RunBox(QMessageBox::Critical, caption, text, false);
}

}  // namespace backend

QWidget* qt::WidgetOf(const TControl* control) {
  return control && control->Handle() ? control->Handle()->widget.data() : nullptr;
}

}  // namespace vcl
