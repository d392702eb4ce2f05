# Sums the resident memory of a /proc/PID/smaps by what it is made of, as the desktop benchmark prints
# it. Shared library pages are counted in the resident memory of every program that maps them, but
# kept once by the system: "private" is what this program alone holds.
#   awk -v program=PATH -f memory.awk /proc/PID/smaps | sort -rn | cut -f 2-
function kind_of(path, size) {
    if (path ~ /libQt6/) return "Qt libraries"
    if (path ~ /\.so(\.[0-9]+)*$/) return "other shared libraries"
    if (path == program) return "the program"
    if (path ~ /\.(ttf|otf|pfb|pcf)$/ || path ~ /fontconfig/) return "fonts and font caches"
    if (path == "[heap]") return "heap (malloc, main arena)"
    if (path == "[stack]") return "thread stacks"
    if (path ~ /memfd:xorg|SYSV|^\/dev\/shm\//) return "window images shared with the X server"
    if (path ~ /^\[(vdso|vvar|vsyscall)\]$/) return "kernel pages"
    # A thread's stack is 8 MB of anonymous memory; other anonymous memory is mostly the malloc arenas
    # of the other threads and large blocks malloc maps on their own.
    if (path == "") return (size == 8192 || size == 8188) ? "thread stacks" : "other anonymous (thread arenas, large blocks)"
    return "other files (locale, caches)"
}
function flush() {
    if (!open) return
    k = kind_of(path, size)
    rss[k] += r
    private[k] += p
    open = 0
}
/^[0-9a-f]+-[0-9a-f]+ / {
    flush()
    path = ""
    for (i = 6; i <= NF; ++i) path = path (i > 6 ? " " : "") $i
    r = 0; p = 0; size = 0; open = 1
    next
}
$1 == "Size:" { size = $2 }
$1 == "Rss:" { r = $2 }
$1 == "Private_Clean:" || $1 == "Private_Dirty:" { p += $2 }
END {
    flush()
    # Each line starts with its resident kilobytes and a tab, for sort -rn; the sum comes last.
    for (k in rss) {
        printf "%d\t    %-46s %6.1f MB resident, %5.1f MB private\n", rss[k], k, rss[k] / 1024, private[k] / 1024
        total += rss[k]; totalPrivate += private[k]
    }
    printf "-1\t    %-46s %6.1f MB resident, %5.1f MB private\n", "all", total / 1024, totalPrivate / 1024
}
