#pragma once

#include <QLabel>
#include <QString>

#include "windows/WindowBRV.h"

// What the Settings, account and information windows share in building their controls.
namespace SupportControls {

enum LabelFont { kSystem, kSmall, kBold };

// A plain-text label, top-aligned, in the system, small or bold system font.
inline QLabel* Label(QWidget* parent, const QString& text, LabelFont font, bool wrap,
                     Qt::Alignment alignment = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  label->setAlignment(alignment | Qt::AlignTop);
  QFont shown = label->font();
  if (font == kSmall) shown.setPointSizeF(shown.pointSizeF() * 0.85);
  if (font == kBold) shown.setBold(true);
  label->setFont(shown);
  return label;
}

}  // namespace SupportControls
