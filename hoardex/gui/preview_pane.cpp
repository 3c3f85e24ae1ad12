/*
 * Lays a caption over a stack of two pages and fills one of them from the preview it is given.
 * Page 0 holds text, hex dumps and the empty state, page 1 the picture. Pictures are decoded here,
 * and a failure goes back through the callback instead of being shown.
 */
#include "hoardex/gui/preview_pane.h"

#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace hoardex::gui {

using browser::PreviewKind;

PreviewPane::PreviewPane(std::function<void()> pictureFailed, QWidget* parent)
    : QWidget(parent), pictureFailed_(std::move(pictureFailed)) {
  caption_ = new QLabel(this);
  caption_->setObjectName("preview-caption");
  caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  caption_->setAccessibleName(tr("Preview caption"));
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("preview-text");
  text_->setReadOnly(true);
  text_->setAccessibleName(tr("Preview of the selected member"));
  picture_ = new QLabel;
  picture_->setObjectName("preview-picture");
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setAccessibleName(tr("Picture of the selected member"));
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(picture_);
  // Lets the label fill the scroll area, so a small picture is centred and a large one scrolls.
  scroll->setWidgetResizable(true);
  pages_ = new QStackedWidget(this);
  pages_->addWidget(text_);
  pages_->addWidget(scroll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(caption_);
  layout->addWidget(pages_, 1);
  // Comes last, because Show writes to the widgets made above.
  Show(browser::Preview());
}

void PreviewPane::Show(const browser::Preview& preview) {
  caption_->setText(preview.kind == PreviewKind::None ? tr("Select one member to see it here")
                                                      : QString::fromStdString(preview.caption));
  if (preview.kind == PreviewKind::Image) {
    // Named, since a TGA picture has no signature to be told by.
    QImage image;
    const QByteArray format = QByteArray(browser::ImageFormatName(preview.image)).toLower();
    if (!image.loadFromData(preview.bytes.data(), static_cast<int>(preview.bytes.size()), format.constData())) {
      pictureFailed_();
      // The former page stays up, under the new caption, until Show is called again.
      return;
    }
    picture_->setPixmap(QPixmap::fromImage(image));
    pages_->setCurrentIndex(1);
    return;
  }
  // Lets go of the last picture, which would otherwise stay in memory behind the text.
  picture_->clear();
  // Hex columns line up only in a fixed-width font; other text gets the pane's own font back.
  text_->setFont(preview.kind == PreviewKind::Hex ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font());
  text_->setPlainText(QString::fromStdString(preview.text));
  pages_->setCurrentIndex(0);
}

}  // namespace hoardex::gui
