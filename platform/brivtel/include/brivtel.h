// The GPIB driver's configuration library (brivtel.dll): reads and writes
// one board record (BoardTemplate, 235 bytes) as one section of a template
// file. GetBoardTemplate and SetBoardTemplate are __stdcall with
// undecorated export names.
//
// For tests the stand-in also counts SetBoardTemplate calls and can fail a
// chosen one, counts the files it parses whole and those it opens to read,
// and counts the heap blocks it holds and can fail a chosen allocation (the
// brivtel* functions, __cdecl).
#pragma once

#if defined(_WIN32)
#define BRIVTEL_CALL __stdcall
#define BRIVTEL_TEST_CALL __cdecl
#if defined(BRIVTEL_BUILDING)
#define BRIVTEL_API __declspec(dllexport)
#else
#define BRIVTEL_API __declspec(dllimport)
#endif
#else
#define BRIVTEL_CALL
#define BRIVTEL_TEST_CALL
#define BRIVTEL_API __attribute__((visibility("default")))
#endif

struct BoardTemplate;

#ifdef __cplusplus
extern "C" {
#endif

// Reads the section named `section` (compared without regard to ASCII
// case) of the template file at `path` into `record`. Every field whose
// entry is missing or malformed keeps what the caller's record held. Non-zero
// when the section was found; 0 when the file cannot be read, starts with a
// UTF-16 or UTF-32 byte-order mark or holds no such section (the record
// then untouched).
BRIVTEL_API int BRIVTEL_CALL GetBoardTemplate(const char* section, struct BoardTemplate* record,
                                              const char* path);

// Writes `record` as the section `section` of the template file at `path`:
// creates the file if needed, replaces a section of the same name (any
// further ones of that name are dropped) or appends the section, and keeps
// everything else in the file. `reserved` is ignored. Non-zero on success,
// 0 when the name cannot head a section or the file cannot be read or
// written.
BRIVTEL_API int BRIVTEL_CALL SetBoardTemplate(const char* section,
                                              const struct BoardTemplate* record, int reserved,
                                              const char* path);

// SetBoardTemplate calls so far.
BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelSetBoardTemplateCalls(void);
// Makes the nth SetBoardTemplate call from now on answer 0 without writing
// (1 = the next one); with `persistent` non-zero every call from the nth
// on. 0 disarms.
BRIVTEL_API void BRIVTEL_TEST_CALL brivtelFailSetBoardTemplate(unsigned long nth, int persistent);

// Template files the library has read from disk and parsed whole so far.
// It keeps a copy of the files it used last and reads a file again only
// when the file has changed, so reading every section of one unchanged file
// adds one at most, and writing sections into a file adds none.
BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelFileParses(void);
// Template files GetBoardTemplate has opened so far: a file read before
// whose stamp, asked by its path, shows no change since is not opened
// again.
BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelFileOpens(void);

// Heap blocks the library has allocated and not yet freed. Every
// GetBoardTemplate and SetBoardTemplate call, failing ones included, leaves
// it where it found it (the kept copies of files are not among them).
BRIVTEL_API long BRIVTEL_TEST_CALL brivtelLiveBlocks(void);
// Heap allocations the library has attempted so far.
BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelAllocationCount(void);
// Makes the library's nth heap allocation from now on fail (1 = the next
// one); with `persistent` non-zero every one from the nth on. 0 disarms.
// The call meeting it answers 0 and changes neither the record nor the
// file.
BRIVTEL_API void BRIVTEL_TEST_CALL brivtelFailAllocation(unsigned long nth, int persistent);

#ifdef __cplusplus
}
#endif
