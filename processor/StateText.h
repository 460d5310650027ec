#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Reading a sound document from untrusted bytes (a host's state, a preset file, a snapshot).
//
// Only the first JSON object is taken: the VST3 client, for one, appends its own bytes to
// the plug-in's. The object is refused before parsing when it is larger than
// kMaxDocumentBytes, nests deeper than kMaxJsonDepth (the framework's parser recurses once
// per level and would overflow the stack) or is not valid UTF-8.

// The parsed root object, or a void var when the bytes hold none of the above.
juce::var parseStateDocument(const char* utf8, std::size_t numBytes);

// Length in bytes of the leading JSON object (after whitespace), 0 when there is none within
// the limits; `start` receives the offset of its opening brace.
std::size_t findJsonObject(const char* utf8, std::size_t numBytes, std::size_t& start);

// True for the two documents that carry a whole sound: "tonnix-state" and "tonnix-preset".
bool isSoundDocument(const juce::var& root);
