#pragma once

class QWidget;

// Moves a window about to open for the first time beside the window that owns
// it, over neither that one nor the owner's other open windows, smaller where
// the screen has no room for its size (gui/Placement.h).
void placeBesideOwner(QWidget *window);
