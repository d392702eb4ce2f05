/* The reference for the service's cost: the least a sampler of the same figures can do. Reads
 * /proc/stat, /proc/meminfo, /proc/diskstats, /proc/net/dev, /proc/loadavg and the root file system's
 * statistics, and writes one CSV row per sample, on a fixed one-second schedule:
 *   service_bench_min_sampler SAMPLES CSV_FILE
 * The first sample comes at once, as with sadc. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

/* Takes one reading of the system's figures per round of the main loop and writes it as a CSV row.
   Each file under /proc passes through this one buffer, so its figures must be parsed out before
   the next slurp overwrites them. Counters are written as running totals, leaving rates to whoever
   subtracts two rows, and a figure whose source cannot be read is written as 0. */
static char buffer[1 << 16];

/* The whole file into buffer, terminated; 0 when it cannot be read. */
static size_t slurp(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    /* A read may return less than asked for, so reading goes on until end of file, an error or a
       full buffer. One byte is kept back for the terminator. */
    size_t used = 0;
    ssize_t n;
    while (used < sizeof buffer - 1 && (n = read(fd, buffer + used, sizeof buffer - 1 - used)) > 0) used += (size_t)n;
    close(fd);
    buffer[used] = '\0';
    return used;
}

/* Needs /proc/meminfo in buffer. strtoull skips the blanks after the key and stops at the unit, so
   "MemTotal:   16384 kB" gives 16384; a missing key gives 0. */
static unsigned long long meminfo_field(const char* key) {
    const char* at = strstr(buffer, key);
    return at ? strtoull(at + strlen(key), NULL, 10) : 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SAMPLES CSV_FILE\n", argv[0]);
        return 2;
    }
    const long samples = atol(argv[1]);
    FILE* out = fopen(argv[2], "w");
    if (!out) return 1;
    fputs("busy,total,mem_total_kb,mem_available_kb,sectors_read,sectors_written,rx_bytes,tx_bytes,"
          "load1,load5,load15,tasks,root_free_pct\n", out);
    struct timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (long k = 0; k < samples; ++k) {
        if (k > 0) {
            /* The due time moves on from the previous due time, not from now, so the time a sample
               takes never adds up to drift. */
            due.tv_sec += 1;
            /* A signal ends the sleep early with an error number; repeating it is harmless because
               the deadline is absolute. */
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) != 0) {
            }
        }
        unsigned long long user = 0, nice = 0, sys = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (slurp("/proc/stat"))
            sscanf(buffer, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &sys, &idle, &iowait, &irq,
                   &softirq, &steal);
        /* Busy rising from 1000 to 1050 while total goes from 8000 to 8200 means 25% load between
           those two rows. */
        const unsigned long long busy = user + nice + sys + irq + softirq + steal;
        const unsigned long long total = busy + idle + iowait;

        unsigned long long memTotal = 0, memAvailable = 0;
        if (slurp("/proc/meminfo")) {
            memTotal = meminfo_field("MemTotal:");
            memAvailable = meminfo_field("MemAvailable:");
        }

        unsigned long long sectorsRead = 0, sectorsWritten = 0;
        if (slurp("/proc/diskstats")) {
            for (char* line = strtok(buffer, "\n"); line; line = strtok(NULL, "\n")) {
                unsigned long long reads, readsMerged, read, readMs, writes, writesMerged, written;
                /* Skipped %* fields do not count towards the 7. */
                if (sscanf(line, "%*u %*u %*s %llu %llu %llu %llu %llu %llu %llu", &reads, &readsMerged, &read, &readMs,
                           &writes, &writesMerged, &written) == 7) {
                    sectorsRead += read;
                    sectorsWritten += written;
                }
            }
        }

        unsigned long long rx = 0, tx = 0;
        if (slurp("/proc/net/dev")) {
            for (char* line = strtok(buffer, "\n"); line; line = strtok(NULL, "\n")) {
                char* colon = strchr(line, ':');
                unsigned long long r, f[7], t;
                /* The header lines have no colon and drop out here. Received bytes come first and
                   sent bytes ninth. */
                if (colon && sscanf(colon + 1, "%llu %llu %llu %llu %llu %llu %llu %llu %llu", &r, &f[0], &f[1], &f[2],
                                    &f[3], &f[4], &f[5], &f[6], &t) == 9) {
                    rx += r;
                    tx += t;
                }
            }
        }

        double load[3] = {0, 0, 0};
        unsigned long tasks = 0;
        if (slurp("/proc/loadavg")) sscanf(buffer, "%lf %lf %lf %*u/%lu", &load[0], &load[1], &load[2], &tasks);

        double freePct = 0;
        struct statvfs fs;
        if (statvfs("/", &fs) == 0 && fs.f_blocks > 0) freePct = 100.0 * (double)fs.f_bavail / (double)fs.f_blocks;

        fprintf(out, "%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%.2f,%.2f,%.2f,%lu,%.2f\n", busy, total, memTotal,
                memAvailable, sectorsRead, sectorsWritten, rx, tx, load[0], load[1], load[2], tasks, freePct);
        /* Completed rows survive if the process is killed during the next wait. */
        fflush(out);
    }
    return fclose(out) == 0 ? 0 : 1;
}
