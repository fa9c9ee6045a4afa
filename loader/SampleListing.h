// The built-in bouncing-ball listing, the source memo's initial text.
#pragma once

#include <QString>
#include <QStringList>

QString sampleListingText();
QStringList sampleListingLines();
