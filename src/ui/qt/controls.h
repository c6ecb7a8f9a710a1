#pragma once

// Small widgets and filters the Qt windows are built from.

#include <QLabel>
#include <QObject>
#include <QValidator>
#include <functional>

class QPlainTextEdit;

namespace lumirack {

// A transparent label that draws its caption within its box: smaller where the caption is wider
// than the box, down to kSmallestPixelSize, and past that cut off with an ellipsis, the whole
// caption then showing as its tool tip. text() is always the whole caption. Captions of more than
// one line are drawn as they are.
class FittedLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kSmallestPixelSize = 9;

  FittedLabel(const QString& text, QWidget* parent);

  // What the box shows of the caption, and at what size.
  struct Shown {
    int pixelSize;
    QString text;
  };
  Shown ShownCaption() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont ShownFont() const;
};

// A label that looks like a link and reports a left mouse press; it opens nothing by itself.
class HyperlinkLabel : public FittedLabel {
 public:
  HyperlinkLabel(const QString& text, QWidget* parent, std::function<void()> pressed);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void()> pressed_;
};

// Drops typed characters other than 0-9 and "-". Pasted text does not come as key events, so it
// passes unfiltered; so do control keys and shortcuts.
class IntegerKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Keeps a single-line box to one line, as a Windows edit box keeps it: of text pasted or dropped
// into it, what comes from the first line break on is left out. The box's own texts, set with
// the validator taken off, are not its business.
class FirstLineOnly : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// The lines a multi-line box shows: every wrapped line counts, an empty box shows one.
int ShownLineCount(QPlainTextEdit* box);
QString ShownLine(QPlainTextEdit* box, int index);

}  // namespace lumirack
