#include "ControlWidgets.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "ComboBox.h"
#include "ListCtrl.h"

namespace fw {

void ComboWidget::showPopup() {
  // The owner may fill the list first (CBN_DROPDOWN).
  if (auto* c = dynamic_cast<ComboBox*>(Wnd::FromWidget(this))) c->OnDropDown();
  QComboBox::showPopup();
}

void ComboWidget::hidePopup() {
  QComboBox::hidePopup();
  if (auto* c = dynamic_cast<ComboBox*>(Wnd::FromWidget(this))) c->OnCloseUp();
}

void ComboWidget::paintEvent(QPaintEvent* e) {
  auto* c = dynamic_cast<ComboBox*>(Wnd::FromWidget(this));
  if (!c || !c->IsOwnerDrawn()) {
    CtlWidget<QComboBox>::paintEvent(e);
    return;
  }
  c->ApplyCtlColor(this);
  // The frame and arrow by the style, the item by its owner.
  QStylePainter sp(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  sp.drawComplexControl(QStyle::CC_ComboBox, opt);
  QRect area =
      style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  c->PaintClosedItem(sp, area);
}

void ListViewWidget::startDrag(Qt::DropActions) {
  // The owner runs its own drag (LVN_BEGINDRAG); Qt's item drag is not used.
  if (auto* c = dynamic_cast<ListCtrl*>(Wnd::FromWidget(this))) c->OnBeginDrag(currentRow());
}

}  // namespace fw
