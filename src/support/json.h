// JSON: the one wrapper around the JSON library, none of which knows
// anything about the panel. Each tool has its own header under json/:
//   - json/document.h: Document / Element, a parsed, read-only tree for code
//     that walks arbitrary JSON (values of unknown shape);
//   - json/raw.h: members and array elements handed out exactly as they were
//     sent, byte for byte;
//   - json/text.h: UTF-8 checks and mending, string quoting, number text;
//   - json/writer.h: the compact writer, and RawJSON for encoded text;
//   - json/codec.h: the record codec, plain structs bound once to their JSON
//     keys (MQ_JSON_RECORD), decoded with Decode<T> and encoded with Encode().
// (json/kind.h holds the kinds of value they share; json/input.h is how the
// readers hand text to the library, private to the folder.)
//
// Every piece of input text is validated as a whole before anything is read
// from it: trailing garbage or a syntax error anywhere is an error, also in
// members a record does not use.
//
// This header includes them all; code that needs one tool can include just
// that one.
#pragma once

#include "support/json/codec.h"
#include "support/json/document.h"
#include "support/json/kind.h"
#include "support/json/raw.h"
#include "support/json/text.h"
#include "support/json/writer.h"
