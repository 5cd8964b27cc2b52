// Internal: the Qt controls of the layer's control windows, with the hooks the layer
// needs (painting through Control, drop-downs and drags reported as notifications).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>

#include "Control.h"

namespace fw {

// Controls painted by Qt, with colours and owner drawing through their Control.
template <class Base>
class CtlWidget : public Base {
public:
  using Base::Base;

protected:
  void paintEvent(QPaintEvent* e) override {
    auto* c = dynamic_cast<Control*>(Wnd::FromWidget(this));
    if (!c) {
      Base::paintEvent(e);
      return;
    }
    c->PaintControl(this, [this, e] { Base::paintEvent(e); });
  }
};

// Scroll areas paint their viewport; they take the colours only.
template <class Base>
class ScrollCtlWidget : public Base {
public:
  using Base::Base;

protected:
  void paintEvent(QPaintEvent* e) override {
    if (auto* c = dynamic_cast<Control*>(Wnd::FromWidget(this))) c->ApplyCtlColor(this);
    Base::paintEvent(e);
  }
};

using StaticWidget = CtlWidget<QLabel>;
using ButtonWidget = CtlWidget<QPushButton>;
using CheckWidget = CtlWidget<QCheckBox>;
using GroupWidget = CtlWidget<QGroupBox>;
using EditWidget = CtlWidget<QLineEdit>;
using SliderWidget = CtlWidget<QSlider>;
using MultiEditWidget = ScrollCtlWidget<QPlainTextEdit>;
using ListBoxWidget = ScrollCtlWidget<QListWidget>;

class RadioWidget : public CtlWidget<QRadioButton> {
public:
  using CtlWidget<QRadioButton>::CtlWidget;

protected:
  // A click never clears a radio button; the group clears the others.
  void nextCheckState() override { setChecked(true); }
};

class ComboWidget : public CtlWidget<QComboBox> {
public:
  using CtlWidget<QComboBox>::CtlWidget;
  void showPopup() override;
  void hidePopup() override;

protected:
  void paintEvent(QPaintEvent* e) override;
};

class ListViewWidget : public ScrollCtlWidget<QTableWidget> {
public:
  using ScrollCtlWidget<QTableWidget>::ScrollCtlWidget;

protected:
  void startDrag(Qt::DropActions actions) override;
};

}  // namespace fw
