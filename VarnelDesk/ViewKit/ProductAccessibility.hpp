#pragma once

// What assistive technology is told about the view kit's own controls, so that using one through it does what a click
// does: a switch is a check box whose Toggle clicks it (the page saves, then shows what was stored), a segment is a
// radio button of its control's group, and a list whose rows paint controls (RowControlSource) lists each row's
// controls under the row. The widgets that need it install it from their constructors; installing twice does nothing.
namespace ProductAccessibility {

void install();

} // namespace ProductAccessibility
