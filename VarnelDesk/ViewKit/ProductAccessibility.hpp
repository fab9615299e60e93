#pragma once

// What assistive technology is told about the view kit's own controls, so that using one through it does what a click
// does: a switch is a check box whose Toggle clicks it (the page saves, then shows what was stored), a segment is a
// radio button of its control's group, a card a panel named with its heading, and a list whose rows paint controls
// (RowControlSource) lists each row's controls under the row. The widgets that need it install it from their
// constructors; installing twice does nothing.
class QLabel;
class QObject;

namespace ProductAccessibility {

void install();

// The label is read as a heading (a reader's heading keys find it), named with its text.
void setHeading(QLabel* label);

// What `object` is told as changed kind (it became a heading, a menu button): the interface made for it before is
// made again when next asked for.
void remake(QObject* object);

} // namespace ProductAccessibility
