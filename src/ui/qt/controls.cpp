/*
 * Implements the Qt widgets and helpers declared in controls.h. FittedLabel works out one reduced
 * font and one elided caption, and its paint and tool-tip handling both use that result.
 * IntegerKeyFilter and FirstLineOnly filter typed and pasted input. ShownLineCount and ShownLine
 * read multi-line boxes through a layout that LaidOut first brings up to date for the box's
 * current size.
 */
#include "ui/qt/controls.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

#include "ui/toolkit_rules.h"

namespace lumirack {
namespace {

bool Allowed(QChar c) { return IsIntegerInput(c.unicode()); }

// Non-printable characters such as backspace, tab or CR never count, so editing keys still reach
// the box.
bool HasDisallowedPrintable(const QString& text) {
  for (QChar c : text) {
    if (c.isPrint() && !Allowed(c)) return true;
  }
  return false;
}

// The document lays its blocks out lazily and at the viewport's width, which is only right once
// the box has had its size; a box not yet shown gets that first.
QPlainTextDocumentLayout* LaidOut(QPlainTextEdit* box) {
  box->ensurePolished();
  // A widget not yet shown still has its first resize pending; sending it now gives the document
  // the viewport width, so the lines are wrapped as they will be shown.
  if (box->testAttribute(Qt::WA_PendingResizeEvent)) {
    QResizeEvent resize(box->size(), QSize());
    QCoreApplication::sendEvent(box, &resize);
  }
  // This is nullptr if the document has some other layout; callers then read whatever layout each
  // block already has.
  return qobject_cast<QPlainTextDocumentLayout*>(box->document()->documentLayout());
}

}  // namespace

FittedLabel::FittedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
}

QFont FittedLabel::ShownFont() const {
  QFont f = font();
  // A caption of more than one line keeps the label's own font and is never shrunk.
  if (text().contains(u'\n')) return f;
  const int room = contentsRect().width();
  // The size shrinks one pixel at a time while the caption is wider than the room. For example, a
  // 12 px caption that fits only at 10 px ends at 10. The test runs before each decrement, so the
  // size never drops below kSmallestPixelSize.
  for (int size = QFontInfo(f).pixelSize();
       size > kSmallestPixelSize && QFontMetrics(f).horizontalAdvance(text()) > room;) {
    f.setPixelSize(--size);
  }
  return f;
}

FittedLabel::Shown FittedLabel::ShownCaption() const {
  const QFont f = ShownFont();
  // The caption is elided only at the reduced size, so text is cut off only after shrinking has
  // reached its limit.
  const QString shown = text().contains(u'\n') ? text()
                                               : QFontMetrics(f).elidedText(text(), Qt::ElideRight,
                                                                            contentsRect().width());
  return {QFontInfo(f).pixelSize(), shown};
}

bool FittedLabel::event(QEvent* event) {
  // An explicit tool tip takes precedence. Returning true consumes the event, so no stale tip
  // remains when the caption fits.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (ShownCaption().text != text()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QLabel::event(event);
}

void FittedLabel::paintEvent(QPaintEvent* event) {
  const Shown shown = ShownCaption();
  // If neither the size nor the text changed, QLabel paints as usual.
  if (shown.text == text() && shown.pixelSize == QFontInfo(font()).pixelSize()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setFont(ShownFont());
  style()->drawItemText(&painter, contentsRect(),
                        QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), shown.text, foregroundRole());
}

HyperlinkLabel::HyperlinkLabel(const QString& text, QWidget* parent, std::function<void()> pressed)
    : FittedLabel(text, parent), pressed_(std::move(pressed)) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, QColor(0, 0, 255));
  setPalette(p);
  setCursor(Qt::PointingHandCursor);
}

void HyperlinkLabel::mousePressEvent(QMouseEvent* event) {
  // Other buttons, or a label with no callback, fall through to QLabel.
  if (event->button() == Qt::LeftButton && pressed_) {
    pressed_();
    return;
  }
  QLabel::mousePressEvent(event);
}

bool IntegerKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Shortcuts such as Ctrl+V are no typed characters.
    const bool shortcut =
        key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    // The whole key event is dropped, not just its disallowed characters.
    if (!shortcut && HasDisallowedPrintable(key->text())) return true;
  } else if (event->type() == QEvent::InputMethod) {
    auto* im = static_cast<QInputMethodEvent*>(event);
    if (HasDisallowedPrintable(im->commitString())) {
      QString kept;
      for (QChar c : im->commitString()) {
        if (!c.isPrint() || Allowed(c)) kept += c;
      }
      // The composition is resent with only the kept characters. The resent event passes this
      // filter again untouched, because nothing disallowed is left in it.
      QInputMethodEvent filtered(im->preeditString(), im->attributes());
      filtered.setCommitString(kept, im->replacementStart(), im->replacementLength());
      QCoreApplication::sendEvent(watched, &filtered);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

QValidator::State FirstLineOnly::validate(QString& input, int& pos) const {
  qsizetype lineBreak = -1;
  for (qsizetype i = 0; i < input.size() && lineBreak < 0; ++i) {
    if (input[i] == u'\r' || input[i] == u'\n') lineBreak = i;
  }
  if (lineBreak < 0) return Acceptable;
  // The inserted text ends at the caret: its lines after the first go, the text after it stays.
  if (lineBreak < pos) {
    // Example: "ab|cd" with "x\ny" pasted gives "abx\nycd" with pos 5. lineBreak is 3, so "\ny"
    // goes, leaving "abxcd" with pos 3.
    input.remove(lineBreak, pos - lineBreak);
    pos = static_cast<int>(lineBreak);
  }
  // Any break left lies after the caret and is removed without dropping the text around it.
  input.remove(u'\r');
  input.remove(u'\n');
  return Acceptable;
}

int ShownLineCount(QPlainTextEdit* box) {
  QPlainTextDocumentLayout* layout = LaidOut(box);
  int count = 0;
  for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
    if (layout) layout->ensureBlockLayout(block);
    // A block that has no laid-out lines yet still shows as one line.
    count += std::max(1, block.layout()->lineCount());
  }
  return std::max(1, count);
}

QString ShownLine(QPlainTextEdit* box, int index) {
  if (index < 0) return {};
  QPlainTextDocumentLayout* layout = LaidOut(box);
  for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
    if (layout) layout->ensureBlockLayout(block);
    const QTextLayout* lines = block.layout();
    const int n = std::max(1, lines->lineCount());
    if (index >= n) {
      index -= n;
      continue;
    }
    // A block with no laid-out lines is shown as one line holding its whole text.
    if (lines->lineCount() == 0) return block.text();
    const QTextLine line = lines->lineAt(index);
    return block.text().mid(line.textStart(), line.textLength());
  }
  return {};
}

}  // namespace lumirack
