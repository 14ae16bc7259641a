/*
 * Runs fixed BASIC programs against a data file made from the caller's bytes, and reports what
 * each run left behind. The constructor compiles the table once, and every run then picks one of
 * the stored images. A run builds a scratch folder, writes the data file into its drive folder,
 * executes the image under the instruction limit, lists what appeared beside the drive folder and
 * deletes the folder again. The judgement is separate: file_fault takes the finished record and
 * turns it into a message or nothing.
 */
#include "file_harness.h"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "compiler/codegen.h"
#include "fuzz_run.h"

namespace basrun::fuzz {

namespace {

// Each program goes on as long as the file gives it something: errors are trapped and counted,
// so that a bad item or name leads to the next one.
constexpr HarnessProgram FILE_PROGRAMS[] = {
    {"INPUT # of every type", R"(ON ERROR GOTO trap
OPEN "in.dat" FOR INPUT AS #1
DO UNTIL EOF(1) OR errors% > 20
  INPUT #1, a%, b&, c!, d#, e$
  PRINT a%; b&; c!; d#; "["; e$; "]"; LOC(1); SEEK(1)
LOOP
PRINT LOF(1)
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    {"LINE INPUT # and INPUT$ in turn", R"(ON ERROR GOTO trap
OPEN "I", #1, "in.dat"
DO UNTIL EOF(1) OR errors% > 20
  LINE INPUT #1, l$
  n% = (n% + 1) MOD 7
  c$ = INPUT$(n%, #1)
  PRINT LEN(l$); LEN(c$); LOC(1)
LOOP
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    {"OPEN by the names and modes the file gives", R"(ON ERROR GOTO trap
OPEN "in.dat" FOR INPUT AS #1
DO UNTIL EOF(1) OR errors% > 40
  LINE INPUT #1, n$
  LINE INPUT #1, m$
  OPEN n$ FOR OUTPUT AS #2
  PRINT #2, m$; n$
  WRITE #2, m$, LEN(n$)
  CLOSE #2
  OPEN m$, #3, n$, LEN(m$) + 1
  PRINT FILEATTR(3, 1); LOF(3)
  CLOSE #3
  OPEN n$ FOR APPEND AS #4
  PRINT #4, "more"
  CLOSE #4
  OPEN n$ FOR INPUT AS #5
  LINE INPUT #5, r$
  PRINT r$
  CLOSE #5
  WIDTH m$, LEN(n$)
LOOP
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    {"BINARY, SEEK and EOF by the numbers the file gives", R"(ON ERROR GOTO trap
OPEN "in.dat" FOR BINARY AS #1
DO UNTIL errors% > 20 OR steps% > 60
  steps% = steps% + 1
  s$ = INPUT$(2, #1)
  IF LEN(s$) < 2 THEN EXIT DO
  SEEK #1, CVI(s$)
  PRINT SEEK(1); LOC(1); EOF(1); LEN(INPUT$(ASC(s$) MOD 9, #1))
LOOP
CLOSE #1
OPEN "in.dat" FOR INPUT AS #1
SEEK #1, LOF(1) \ 2 + 1
DO UNTIL EOF(1) OR errors% > 30 OR items% > 200
  INPUT #1, x$
  items% = items% + 1
  PRINT x$; LOC(1)
LOOP
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    {"APPEND, then read back", R"(ON ERROR GOTO trap
OPEN "in.dat" FOR APPEND AS #1
PRINT #1, "tail"; LOF(1)
CLOSE #1
OPEN "in.dat" FOR INPUT AS #1
DO UNTIL EOF(1) OR errors% > 20
  LINE INPUT #1, l$
  lines% = lines% + 1
LOOP
PRINT lines%; LOC(1); LOF(1)
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    {"GET of records, strings with their length word and TYPE records", R"(TYPE Entry
  n AS INTEGER
  l AS LONG
  s AS SINGLE
  d AS DOUBLE
  t AS STRING * 5
END TYPE
DIM e AS Entry
ON ERROR GOTO trap
OPEN "in.dat" FOR RANDOM AS #1 LEN = 23
DO UNTIL errors% > 30 OR steps% > 60
  steps% = steps% + 1
  GET #1, steps%, e
  PRINT e.n; e.l; e.s; e.d; "["; e.t; "]"; LOC(1)
  GET #1, (e.n AND &H7FFF) MOD 40 - 2, s$
  PRINT LEN(s$); LOC(1)
  GET #1, , v%
  PRINT v%; LOC(1); EOF(1)
  IF steps% > LOF(1) \ 23 + 2 THEN EXIT DO
LOOP
CLOSE #1
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    {"FIELD variables of widths the file gives", R"(ON ERROR GOTO trap
OPEN "in.dat" FOR BINARY AS #1
w$ = INPUT$(3, #1) + STRING$(3, 7)
CLOSE #1
OPEN "in.dat" FOR RANDOM AS #1 LEN = ASC(w$) + 1
FIELD #1, ASC(MID$(w$, 2)) MOD 40 AS a$, ASC(MID$(w$, 3)) MOD 40 AS b$, 4 AS c$
DO UNTIL EOF(1) OR errors% > 30 OR steps% > 80
  steps% = steps% + 1
  GET #1
  PRINT LEN(a$); LEN(b$); CVI(LEFT$(c$ + "  ", 2)); CVS(LEFT$(c$ + "    ", 4)); LOC(1)
  IF steps% MOD 5 = 0 THEN LSET a$ = b$: RSET b$ = c$: PUT #1, steps% \ 5
LOOP
CLOSE #1
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    // The length word is cut to the array's room, so that an image at an offset stays in the
    // program's own memory; the file may still be shorter than the header says. The header's
    // own place is kept when the image lies in video memory (an offset may wrap in its segment
    // there); any other place moves into the array, keeping its offset's low byte.
    {"BLOAD at an offset into an array and at the header's own place", R"(ON ERROR GOTO trap
REDIM a%(16383)
OPEN "in.dat" FOR BINARY AS #1
IF LOF(1) >= 7 THEN
  GET #1, 6, n%
  IF n% < 0 OR n% > 16384 THEN n% = 16384: PUT #1, 6, n%
END IF
CLOSE #1
DEF SEG = VARSEG(a%(0))
BLOAD "in.dat", VARPTR(a%(0))
PRINT a%(0); a%(1); a%(8191)
BLOAD "in.dat", VARPTR(a%(8192))
PRINT a%(8192); a%(16383)
OPEN "in.dat" FOR BINARY AS #1
IF LOF(1) >= 7 THEN
  GET #1, 2, s%
  GET #1, 4, o%
  segment& = s% AND &HFFFF&
  last& = segment& * 16 + (o% AND &HFFFF&) + (n% AND &HFFFF&)
  IF segment& < &HA000& OR last& > &HC0000 THEN
    s% = VARSEG(a%(0))
    place& = (VARPTR(a%(0)) AND &HFFFF&) + (o% AND 255)
    o% = place& + 65536 * (place& > 32767)
    IF n% < 0 OR n% > 16000 THEN n% = 16000
    PUT #1, 2, s%
    PUT #1, 4, o%
    PUT #1, 6, n%
  END IF
END IF
CLOSE #1
BLOAD "in.dat"
PRINT a%(0); a%(128); a%(8000)
DEF SEG = &HB800
PRINT PEEK(0); PEEK(4000)
DEF SEG
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
};

// Numbers the scratch folders within this process. Being atomic, it gives two runs on different
// threads different numbers, and the process id in the folder name keeps parallel processes apart.
std::atomic<unsigned> g_scratch_count = 0;

// A fresh scratch folder, its drive folder inside it.
std::filesystem::path make_scratch() {
    const auto root = std::filesystem::temp_directory_path() /
                      fmt::format("basrun-files-{}-{}", ::getpid(), g_scratch_count.fetch_add(1));
    // A process id can come round again, so a folder of the same name may be left from an earlier
    // process. Its files would otherwise turn up in this run's drive or be reported as made
    // outside it.
    std::filesystem::remove_all(root);
    // Makes the root and the drive folder in one call. The drive lies one level down so that the
    // root has room to show stray files.
    std::filesystem::create_directories(root / "drive");
    return root;
}

}  // namespace

// Stray host files are looked at first, so they are reported even when the run also ended in a CPU
// fault. Only the first one is named; the full list stays in the record.
std::optional<std::string> file_fault(const FileRun& run) {
    if (!run.outside.empty()) return "a host file outside the drive's folder: " + run.outside.front();
    return outcome_fault(run.outcome);
}

// The images keep the order of the table, and run picks by position. Inserting, removing or
// reordering programs therefore changes which program a saved input reaches; so does appending
// one, since the divisor changes.
FilePrograms::FilePrograms() {
    for (const auto& program : FILE_PROGRAMS)
        m_programs.push_back({program.name, compile_harness_program(program.name, program.source, "FILES.BAS")});
}

FileRun FilePrograms::run(std::span<const uint8_t> data) const {
    FileRun run;
    // The remainder lets any byte value choose a program: with the eight programs of the table, a
    // first byte of 10 takes index 2, the one that opens files by names it reads. Empty input
    // takes index 0.
    const size_t program = data.empty() ? 0 : data[0] % m_programs.size();
    // subspan(1) is not allowed on an empty span, hence the test. Empty input and input of a
    // single byte both give a data file of length zero.
    const auto payload = data.empty() ? data : data.subspan(1);
    const auto root = make_scratch();
    {
        // The block ends the stream's life before the run starts, so the bytes are flushed and the
        // file is closed when the program opens it.
        std::ofstream file(root / "drive" / "IN.DAT", std::ios::binary);
        file.write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
    }
    host::RunOptions options;
    // Only the inner folder is mounted, as drive C. run_bounded sets the clock mode and the
    // console output itself but keeps the drives given here.
    options.drives.push_back({'C', root / "drive"});
    run.outcome = run_bounded(m_programs[program].image, PROGRAM_INSTRUCTION_LIMIT, options);
    // Must come after the run and before the folder is deleted. It looks at the direct entries of
    // the root, files and folders alike, and the drive folder is the one entry expected there.
    // What the program made inside the drive is not examined.
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path().filename() != "drive") run.outside.push_back(entry.path().filename().string());
    // Takes the drive and all the program wrote with it, so nothing carries over into the next
    // run; the record holds names only and does not need the folder.
    std::filesystem::remove_all(root);
    return run;
}

}  // namespace basrun::fuzz
