#pragma once

// From now on a module that cannot be loaded is named in a box titled "提示", once per file, on
// the UI thread whichever thread looked it up. Without it a missing HTTP module would look like
// an account without music.
void ReportMissingModulesInBoxes();
