#pragma once

#include "host/text.h"

// Turns back the numeric character references the music-list service writes into its fields.
// Only nineteen sequences are touched, in a fixed order that the service's answers rely on:
// "&#38;" is decoded after the first fourteen, so a doubly encoded reference to one of the last
// four is decoded twice, one to the first fourteen only once.
void DecodeEntities(Text& field);
