// SPDX-License-Identifier: MIT
// The log scanner (log_scanner.h): how scan_log turns a log into entries and CA
// entries, and why its shortcuts give what the plain algorithm gives. Start
// here before changing anything in core/log/.
//
// THE PLAIN ALGORITHM, which reference_scan.cc is, word for word:
//
//   for each line (LF, CR LF and a lone CR each end one):
//     clean = the line without its invalid UTF-8
//     m = the leftmost match in clean of the layout's SID pattern
//     if there is none: next line
//     reader = the leftmost "\bby\s+(.+?)\s*\(" in clean, its name
//              trimmed of white space, or "UNKNOWN"
//     append (the SID of m, reader)
//     with CA entries: note (CAID, PROVID) of m under the SID, once
//
// WORDS. The marker is the layout's "@" (or "&" with --dreambox), which
// every SID group holds. A marked line is one that holds it. A piece is a
// run of whole lines of at most kPieceSize bytes (or one longer line). The
// window is the 32 bytes from a line's first "by"; the key is the window's
// bytes and length. A line's reader is decided by the bytes up to the "("
// that ends the reader pattern's match; what follows cannot change it. A
// cut character is one the window ends inside.
//
// THE SHORTCUTS, each with what it spares, the invariant it rests on, the
// tests that fail when the invariant is broken, and what it gains, counted
// by callgrind on pelmora-report over the first 30 MB of the benchmark's
// tidy and mixed logs with an empty page (72.0 M and 70.3 M instructions
// with all of them):
//
// 1. The line pass (line_pass.cc) reads every byte once, 64 at a time with
//    SSE2 or AVX2, and keeps only the marked lines, with their first
//    marker, first "by" and first byte outside ASCII. A line without the
//    marker costs nothing more, and a marked line is never searched from
//    its start. Invariant: no SID group lacks the marker; every variant
//    gives the plain byte loop's lines. Tests: LinePassVariants.*,
//    ReferenceScan.EveryLinePassAndPieceSizeGivesTheDefinition. Gain: the
//    plain loop takes 583 M instructions.
// 2. Pieces: the text goes through the pass a piece at a time, so that a
//    piece's marked lines are still in the cache when they are scanned.
//    Invariant: a piece is whole lines and moves the scan on (a piece that
//    does not throws std::logic_error). Tests: the ReferenceScan tests with
//    pieces of 1 to 500 bytes and reads of 1 byte on.
// 3. The usual SID group (sid_fast_path.h): "(hhhh@hhhhhh/hhhh/hhhh/" at
//    the first marker, checked as two overlapping 16-byte windows with no
//    branch a digit. Invariant: a match there is the pattern's leftmost,
//    since every match holds a marker and none can start before the "("
//    four digits before the first one. Tests:
//    LogScan.UsualSidGroupReadsAsAnyOther, ReferenceScan.*. Gain: 105.5 M
//    -> 72.0 M (tidy).
// 4. The reader cache (reader_cache.h): a line whose key a line before had
//    gets that line's reader for a compare, without the match and the name
//    lookup. Invariant: the answer depends on the window alone, or on the
//    bytes to the deciding "(" within a second window (compared too), or
//    on no "(" following the window (checked). Tests:
//    ReaderCache.NamesWhatTheMatcherNames, ReferenceScan.*. Gain:
//    158.3 M -> 72.0 M (tidy), 135.6 M -> 70.3 M (mixed).
// 5. UTF-8 is checked only where dropping invalid bytes could matter:
//    never before a line's first byte outside ASCII, and for a cached
//    reader not after the first "by", whose bytes are a valid line's up to
//    what decides it; only a cut character may be incomplete, and dropping
//    it changes nothing the answer rests on (reader_cache.h). Tests:
//    LogScan.DropsInvalidBytesBeforeSearching, ReferenceScan.* (its
//    fragment lines put invalid bytes and cut characters everywhere).
//    Gain: 82.9 M -> 72.0 M (tidy), 79.6 M -> 70.3 M (mixed).
// 6. The quick reader matcher (patterns.cc) decides the reader pattern
//    without PCRE2 where every "by" follows ASCII, where a word boundary
//    needs no Unicode tables. Invariant: it gives the engine's match
//    whenever it says it decided. Test: LogScan.ReaderIsShortestRunBefore*.
//    Gain: now that it runs only on the cache's misses, 72.3 M -> 72.0 M;
//    kept for logs whose reader texts vary more than the benchmark's.
// 7. Recent CA text (log_scanner.h, with CA entries only): a line repeating a
//    recent line's SID and "CCCC@PPPPPP" skips reading the numbers and the
//    lookup. Invariant: the same text has the same values. Test:
//    LogScan.CaEntriesOfEachSidTellEveryDigitApart. Gain, for
//    --srvid2: 97.0 M -> 80.1 M (tidy), 92.6 M -> 75.7 M (mixed).
// 8. The entries (entries.cc): four bytes a sighting in blocks of one huge
//    page each, and each reader's distinct SIDs from bitsets in one walk.
//    Tests: Entries.*. Gain: the memory of the README's figures.
// 9. Several threads (log/report_reading.h, log/shared_reading.h): each
//    thread's scanner scans the pieces it takes, and their sightings are
//    merged in the log's order. Invariant and tests: report_reading.h's.
//    Gain: the 1 GB tidy log on eight cores, 0.113 -> 0.080 s.
//
// Measured and taken out because they did not pay (see the history): a
// hand-vectorised search for "(", a name cache in front of the entries'
// map, an AVX2 test for blocks without bytes outside ASCII, a path of the
// pass for such blocks, and a UTF-8 check of the reader window's cut
// character.

#ifndef PELMORA_CORE_LOG_SCAN_H_
#define PELMORA_CORE_LOG_SCAN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "log/line_pass.h"
#include "log/log_reader.h"
#include "processing.h"

namespace core {

// The scanner with a chosen line pass, so that the tests and the fuzzer run
// it on every variant this machine has, not only the fastest.

// scan_log_text with "pass" as the line pass and pieces of "piece_size"
// bytes (kPieceSize), settable so that small inputs cross pieces.
LogScan scan_log_text_with(std::string_view text, bool dreambox_mode,
                           bool with_ca_entries, LinePass pass,
                           size_t piece_size);

// scan_log likewise, reading "read_size" bytes (kReadSize) at a time, on
// "threads" threads (one: each read scanned as it comes).
LogScan scan_log_with(const std::optional<std::string>& path,
                      bool dreambox_mode, bool with_ca_entries, LinePass pass,
                      size_t piece_size, size_t read_size, size_t threads = 1,
                      bool with_caids = true);

}  // namespace core

#endif  // PELMORA_CORE_LOG_SCAN_H_
