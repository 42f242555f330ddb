// SPDX-License-Identifier: MIT
#pragma once

// How soon the driver of an open serial device hands received bytes over. A USB serial
// adapter holds them for its latency timer (16 ms unless set) when fewer than a packet
// came, which is most of a short reply's time; where the driver takes the low-latency
// setting it hands them over at once. A pseudo-terminal holds nothing.

namespace serial {

// Asks the driver of `fd` for low latency where it offers it; a driver without the
// setting (a pseudo-terminal) is left as it is, without a word.
void AskLowLatency(int fd);

// The longest the driver of `fd` may hold received bytes before a read sees them, in ms:
// its latency timer where the system tells it, 0 for a pseudo-terminal, otherwise the
// usual 16 ms.
int HandOverMs(int fd);

} // namespace serial
