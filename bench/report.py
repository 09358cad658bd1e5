#!/usr/bin/python3
"""Writes the results table (markdown, on stdout) from the raw output that
bench/measure kept: one file per program run, with lines
"BENCH <name> <value>" and "NOTE <name> <text>".

Usage: bench/report.py RAW_DIR
"""

import collections
import glob
import os
import re
import statistics
import sys

# The Qt event types that show up as the longest event of a move.
EVENT_NAMES = {
    "1": "Timer",
    "6": "KeyPress",
    "12": "Paint",
    "43": "queued call",
    "77": "window repaint (UpdateRequest)",
}


def read_run(path):
    values = collections.defaultdict(list)
    notes = collections.defaultdict(list)
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) == 3 and parts[0] == "BENCH":
                values[parts[1]].append(float(parts[2]))
            elif len(parts) == 3 and parts[0] == "NOTE":
                notes[parts[1]].append(parts[2])
    return values, notes


class Runs:
    """Every run whose file name matches a pattern, pooled."""

    def __init__(self, raw, pattern):
        self.files = sorted(glob.glob(os.path.join(raw, pattern + ".txt")))
        self.values = collections.defaultdict(list)
        self.notes = collections.defaultdict(list)
        for path in self.files:
            values, notes = read_run(path)
            for k, v in values.items():
                self.values[k].extend(v)
            for k, v in notes.items():
                self.notes[k].extend(v)

    def get(self, name):
        v = self.values.get(name, [])
        if not v:
            raise SystemExit("report: no %s in %s" % (name, ", ".join(self.files) or "(no runs)"))
        return v

    def note(self, name, default="?"):
        v = self.notes.get(name)
        return v[0] if v else default


def read_keys(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                out[k] = v
    return out


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read().strip()


def fmt(x, digits=0):
    return "%.*f" % (digits, x)


def ratio(value, reference):
    return value / reference if reference else float("nan")


def yes(ok):
    return "**yes**" if ok else "**no**"


def longest_events(runs):
    """The most frequent kind of longest event per move, with its median length."""
    kinds = collections.defaultdict(list)
    for text in runs.notes.get("cue_longest_event", []):
        m = re.match(r"([\d.]+)ms event (\d+) to (\S*)", text)
        if m:
            receiver = m.group(3)
            kinds[(m.group(2), receiver)].append(float(m.group(1)))
    if not kinds:
        return "?"
    (event, receiver), times = max(kinds.items(), key=lambda kv: len(kv[1]))
    total = sum(len(t) for t in kinds.values())
    return "%s to %s in %d of %d moves (median %s ms)" % (
        EVENT_NAMES.get(event, "event " + event), receiver, len(times), total,
        fmt(statistics.median(times), 1))


def steps(*runs):
    """The start-up steps of each program, medians, in the order the text names them."""
    out = []
    for name in ("app_ready_ms", "window_built_ms", "paint_begin_ms", "first_paint_ms"):
        out.extend(fmt(statistics.median(r.get(name))) for r in runs)
    return out


def samples(values, digits=0):
    return ", ".join(fmt(v, digits) for v in sorted(values))


def main(raw):
    machine = read_keys(os.path.join(raw, "machine.txt"))
    free = read_text(os.path.join(raw, "free.txt"))
    load_before = read_text(os.path.join(raw, "load-before.txt")).split("load average:")[-1].strip()
    load_after = read_text(os.path.join(raw, "load-after.txt")).split("load average:")[-1].strip()

    cue_v = Runs(raw, "cue-full-*-vorka")
    cue_b = Runs(raw, "cue-full-*-bare")
    small_v = Runs(raw, "cue-design-*-vorka")
    small_b = Runs(raw, "cue-design-*-bare")
    start_v = Runs(raw, "start-[0-9]*-vorka")
    start_b = Runs(raw, "start-[0-9]*-bare")
    start_m = Runs(raw, "start-[0-9]*-mpv")
    play_v = Runs(raw, "play-vorka-*")
    play_b = Runs(raw, "play-bare-*")
    dl = Runs(raw, "download")

    rows = []

    def row(figure, value, reference, target, met, digits=0, show_ratio=True):
        r = fmt(ratio(value, reference), 2) + "×" if show_ratio else "–"
        rows.append("| %s | %s | %s | %s | %s | %s |" % (
            figure, fmt(value, digits), fmt(reference, digits), r, target, met))

    med = statistics.median
    # 1. Cue latency.
    cv, cb = cue_v.get("cue_ms"), cue_b.get("cue_ms")
    row("Cue latency, median (ms), S key → first new frame, window 1920×1080, %d moves" % len(cv),
        med(cv), med(cb), "≤ 1.1× bare libmpv", yes(med(cv) <= 1.1 * med(cb)))
    row("Cue latency, max (ms), same moves", max(cv), max(cb), "–", "–")
    bv, bb = cue_v.get("cue_block_ms"), cue_b.get("cue_block_ms")
    row("Longest UI-thread block in a move, worst move (ms)", max(bv), max(bb),
        "≤ 20 ms", yes(max(bv) <= 20))
    row("Longest UI-thread block in a move, median move (ms)", med(bv), med(bb), "–", "–")
    sv, sb = small_v.get("cue_ms"), small_b.get("cue_ms")
    row("Cue latency, median (ms), window at its design size 527×421 (as it stays under "
        "Xvfb without a window manager), %d moves" % len(sv),
        med(sv), med(sb), "≤ 1.1× bare libmpv", yes(med(sv) <= 1.1 * med(sb)))
    sbv, sbb = small_v.get("cue_block_ms"), small_b.get("cue_block_ms")
    row("Longest UI-thread block in a move, worst move (ms), 527×421", max(sbv), max(sbb),
        "≤ 20 ms", yes(max(sbv) <= 20))
    row("Longest UI-thread block in a move, median move (ms), 527×421", med(sbv), med(sbb), "–", "–")
    # 2. Start-up.
    fv, fb = start_v.get("first_paint_ms"), start_b.get("first_paint_ms")
    row("Start-up: process start → first paint of the window, median of %d (ms)" % len(fv),
        med(fv), med(fb), "≤ 1.5× bare Qt window", yes(med(fv) <= 1.5 * med(fb)))
    fm = start_m.get("first_paint_ms")
    row("Start-up against a bare libmpv window of the same size (QOpenGLWidget, one libmpv core), "
        "median of %d (ms)" % len(fm), med(fv), med(fm), "(for comparison)", "–")
    hv = [v / 1024 for v in start_v.get("rest_hwm_kib")]
    hb = [v / 1024 for v in start_b.get("rest_hwm_kib")]
    hm = [v / 1024 for v in start_m.get("rest_hwm_kib")]
    row("Peak memory at rest, VmHWM after 2 s idle, median (MiB)", med(hv), med(hb), "–", "–")
    row("Peak memory at rest against the bare libmpv window (MiB)", med(hv), med(hm), "(for comparison)", "–")
    # 3. Memory while playing.
    pv = [v / 1024 for v in play_v.get("play_hwm_kib")]
    pb = [v / 1024 for v in play_b.get("play_hwm_kib")]
    row("Peak memory playing the 1920×1080 clip, VmHWM, median of %d (MiB)" % len(pv),
        med(pv), med(pb), "≤ 1.2× bare libmpv", yes(med(pv) <= 1.2 * med(pb)))
    # 4. Download.
    tv, tc = dl.get("dl_vorka_mibs"), dl.get("dl_curl_mibs")
    size_bytes = dl.get("dl_file_bytes")[0]
    size_mib = size_bytes / 1048576
    row("Download throughput, %s MiB file, median of %d (MiB/s); the presenter's copy is flushed "
        "to the disk before it counts, curl's is not" % (fmt(size_mib), len(tv)),
        med(tv), med(tc), "≥ 0.95× curl CLI", yes(med(tv) >= 0.95 * med(tc)))
    tcf = dl.get("dl_curl_flushed_mibs")
    row("Download throughput against curl CLI followed by a flush of its file to the disk (MiB/s)",
        med(tv), med(tcf), "(for comparison)", "–")
    tf = dl.get("dl_fetchonly_mibs")
    row("Download throughput of `fetchFile` alone on one thread, no progress delivery (MiB/s)",
        med(tf), med(tc), "(for comparison)", "–")
    reports = dl.get("dl_reports")
    blocks = -(-int(size_bytes) // 32768)
    rows.append("| Progress reports crossing to the UI thread per file (worst of %d files) | %s | %s blocks "
                "of 32 KiB | – | ≤ 102 (the first, one per whole percent, the last) | %s |" % (
                    len(reports), fmt(max(reports)), fmt(blocks), yes(max(reports) <= 102)))
    repaints = dl.get("dl_repaints")
    rows.append("| Progress repaints per file (worst of %d files) | %s | – | – "
                "| ≤ about 100 (one per whole percent, 0–100 %%: ≤ 101) | %s |" % (
                    len(repaints), fmt(max(repaints)), yes(max(repaints) <= 101)))

    out = []
    w = out.append
    w("# Benchmark results")
    w("")
    w("Written by `bench/run` on %s. Every figure was measured in this run beside its "
      "reference, the two taking turns, so the ratio is what to read: the machine is "
      "shared and the absolute numbers move with its load." % machine.get("date", "?"))
    w("")
    w("Machine: %s cores (`nproc`), %s, kernel %s; software GL: %s under Xvfb "
      "(1920×1080×24); Qt %s, libmpv %s, curl %s." % (
          machine.get("nproc"), machine.get("cpu"), machine.get("kernel"),
          cue_b.note("gl_renderer"), machine.get("qt"), machine.get("mpv"), machine.get("curl")))
    w("")
    w("```")
    w("$ free -g")
    w(free)
    w("```")
    w("")
    w("Load average before: %s; after: %s. `bench/run` took %s s (of which %s s building)." % (
        load_before, load_after, machine.get("total_s"), machine.get("build_s")))
    w("")
    w("| Figure | Value | Reference | Ratio | Target | Met? |")
    w("|---|---:|---:|---:|---|---|")
    out.extend(rows)
    w("")
    w("References: the cue and playing figures against `bench/bare_mpv.cpp` (libmpv "
      "render API in a QOpenGLWidget, the same files, window and video size, the "
      "player's decoding and timing settings); start-up against `bench/bare_window.cpp` "
      "(a bare frameless Qt window of the same size, built the same way); the download "
      "against `curl --ftp-port -` on the same server.")
    w("")
    w("## What the runs saw")
    w("")
    w("- Video surface: %s in the maximised case, %s at the design size." % (
        cue_v.note("video_size"), small_v.note("video_size")))
    w("- Moves that never showed their frame within 5 s: %d (presenter), %d (reference)." % (
        len(cue_v.values.get("cue_timeout", [])) + len(small_v.values.get("cue_timeout", [])),
        len(cue_b.values.get("cue_timeout", [])) + len(small_b.values.get("cue_timeout", []))))
    for label, v, b in (("1920×1080", cue_v, cue_b), ("527×421", small_v, small_b)):
        w("- Where a move's time goes, %s, medians (ms), presenter / reference: handling the "
          "request (the S key / the `loadfile` call) %s / %s; until mpv reported the file loaded "
          "%s / %s; until its first frame was drawn %s / %s." % (
              label, fmt(med(v.get("cue_request_ms")), 2), fmt(med(b.get("cue_request_ms")), 2),
              fmt(med(v.get("cue_loaded_ms"))), fmt(med(b.get("cue_loaded_ms"))),
              fmt(med(v.get("cue_ms"))), fmt(med(b.get("cue_ms")))))
    w("- The longest single event of the UI thread in a move, 1920×1080: presenter: %s; "
      "reference: %s." % (longest_events(cue_v), longest_events(cue_b)))
    w("- Frames drawn per second while playing the 1920×1080 clip: %s (presenter), %s (reference)." % (
        fmt(med(play_v.get("play_fps")), 1), fmt(med(play_b.get("play_fps")), 1)))
    w("- Start-up steps, medians from process start (ms), presenter / bare window / bare libmpv "
      "window: QApplication ready %s / %s / %s; window built %s / %s / %s; first paint event "
      "%s / %s / %s; first frame on screen %s / %s / %s. Shared libraries loaded: %s / %s / %s." % (
          *steps(start_v, start_b, start_m),
          read_text(os.path.join(raw, "libs-bench_vorka_start.txt")),
          read_text(os.path.join(raw, "libs-bench_bare_window.txt")),
          read_text(os.path.join(raw, "libs-bench_bare_mpv.txt"))))
    w("- Download: the bar was painted %s times per file (Qt merges updates); the "
      "payload was %s MiB of random bytes (%s MiB free in /tmp)." % (
          fmt(max(dl.get("dl_bar_paints"))), machine.get("payload_mib"), machine.get("avail_tmp_mib")))
    w("")
    w("## Samples")
    w("")
    w("- Cue latency, 1920×1080 (ms): presenter %s; reference %s" % (samples(cv), samples(cb)))
    w("- UI-thread block per move, 1920×1080 (ms): presenter %s; reference %s" % (samples(bv), samples(bb)))
    w("- Cue latency, 527×421 (ms): presenter %s; reference %s" % (samples(sv), samples(sb)))
    w("- UI-thread block per move, 527×421 (ms): presenter %s; reference %s" % (samples(sbv), samples(sbb)))
    w("- First paint (ms): presenter %s; bare window %s; bare libmpv window %s" % (
        samples(fv), samples(fb), samples(fm)))
    w("- Peak memory at rest (MiB): presenter %s; bare window %s" % (samples(hv), samples(hb)))
    w("- Peak memory playing (MiB): presenter %s; reference %s" % (samples(pv), samples(pb)))
    w("- Download (MiB/s): presenter %s; curl %s; curl then flushed %s; `fetchFile` alone %s" % (
        samples(tv, 1), samples(tc, 1), samples(tcf, 1), samples(tf, 1)))
    w("")
    print("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: report.py RAW_DIR")
    main(sys.argv[1])
