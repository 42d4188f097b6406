#pragma once

// Texts and buttons of a Qt Quick scene that a person could not read whole, found from the
// laid-out items (no picture needed). GUI thread; the scene must be laid out.

#include <string>
#include <vector>

class QQuickItem;

namespace fendral::test {

// The item and every item drawn below it (a repeater's delegates are children of the
// repeater's parent item, not of the repeater).
void collectItems(QQuickItem* item, std::vector<QQuickItem*>& into);

// Whether the item shows: visible, and neither it nor an item around it fully transparent.
bool drawn(const QQuickItem* item);

// A text elided or wider than its item (unwrapped), a button narrower than its text, or
// either reaching past the side of a framed box or a clipping item around it (scrolling,
// which moves things up and down, is left alone), below panel. listRowsMayElide: the rows of
// a list may end a long text with an ellipsis (a record's title in the log viewer's table,
// shown whole in the record's detail beside it).
std::vector<std::string> cutOff(QQuickItem* panel, bool listRowsMayElide = false);

// Texts and buttons below panel that cover one another: two texts, a text and a button or two
// buttons whose drawn rectangles share more than a couple of pixels each way (a button's own
// label is part of its button). Items scrolled out of a clipping view are left out; of the
// others only the part the view shows counts.
std::vector<std::string> overlapping(QQuickItem* panel);

} // namespace fendral::test
