// Names of the GUI library's controls that the layout builder makes itself.
// Pure; any thread.
#pragma once

// True when the name, without regard to case, is a stock element name.
// "CViewContainer" is not one: only a factory builds it.
bool isStockElementName(const char* name);
