#pragma once

// Makes the one QApplication the widget tests need, on first use.
void ensureApplication();
