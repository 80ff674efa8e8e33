#pragma once

class QCoreApplication;

// Qt's own texts (the standard buttons of message boxes, the edit box's context menu) in Chinese,
// like every other text of the program, whatever the desktop's language.
void UseChineseQtTexts(QCoreApplication& application);
