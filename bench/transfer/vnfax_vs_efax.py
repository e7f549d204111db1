#!/usr/bin/python3
"""vnfax against efax: the same 3-page fax through the same virtual Class 1 modem at 14400 bps.

vnfax sends with --coding auto (its default): MR, as vnvmodem's far end offers 2-D coding;
efax sends MH. Both programs send the same page bitmaps (efax gets them as raw G3 files made by netpbm from
the pages of vnfax's APF file) to one vnvmodem in answer mode. The harness prints each
program's wall time and CPU time (getrusage of the child), the ratio of the wall times, and
vnfax's CPU time per page against the line time of a page. Usage:

    vnfax_vs_efax.py PATH/TO/vnfax PATH/TO/vnvmodem [--rounds N] [--keep] [--bit-errors RATE]

With --bit-errors the line flips bits of the page data at that rate (vnvmodem --bit-errors, the
same --seed for both programs): the harness then prints each program's wall time, exit status,
the far end's verdict and the pages it took, and does not stop at a failed call.

Each round is two real-time calls of a few seconds per page; the figures vary with the load
of the machine.
"""
import argparse
import glob
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time

BPS = 14400
PAGES = 3
NUMBER = '5550199'
STATION = '+1 555 0100'
EVENT_TIMEOUT = 120
CALL_TIMEOUT = 600


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def make_document(vnfax, folder):
    """A 3-page fine-resolution text fax (APF) and the same pages as raw G3 files for efax.

    Each page takes several seconds on the line (efax fails on pages sent in under a second)."""
    words = 'The quick brown fox jumps over the lazy dog; 0123456789 PACK MY BOX WITH FIVE DOZEN JUGS.'
    pages = []
    for page in range(1, PAGES + 1):
        # A letter of 24 lines: about 15 s a page at 14400 bps, so a round takes a couple of minutes.
        lines = ['Page %d of %d, line %02d: %s' % (page, PAGES, n, words[:n % 20 + 30]) for n in range(1, 25)]
        pages.append('\n'.join(lines))
    text = os.path.join(folder, 'document.txt')
    with open(text, 'w') as f:
        f.write('\f'.join(pages))
    apf = os.path.join(folder, 'document.apf')
    run([vnfax, 'convert', text, '--fine', '-o', apf])
    run([vnfax, 'unpack', apf, '-o', os.path.join(folder, 'page.pbm')])
    pbms = sorted(glob.glob(os.path.join(folder, 'page-*.pbm')))
    if len(pbms) != PAGES:
        raise SystemExit('vnfax unpack wrote %d pages, expected %d' % (len(pbms), PAGES))
    g3s = []
    for pbm in pbms:
        g3 = pbm[:-4] + '.g3'
        with open(g3, 'wb') as f:
            f.write(run(['pbmtog3', pbm]).stdout)
        g3s.append(g3)
    info = run([vnfax, 'info', apf], text=True).stdout
    apf_bytes = [int(n) for n in re.findall(r'(\d+) image bytes', info)]
    return apf, g3s, apf_bytes


class VModem:
    """vnvmodem in answer mode in the background, its output collected line by line."""

    def __init__(self, vnvmodem, inbox, link, log_path, faults=()):
        self.lines = []
        self.done = False
        self.cond = threading.Condition()
        self.log = open(log_path, 'w')
        self.proc = subprocess.Popen([vnvmodem, 'answer', '--dir', inbox, '--link', link,
                                      '--max-bps', str(BPS), '--answer-after', '0'] + list(faults),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for line in self.proc.stdout:
            self.log.write(line)
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        self.log.close()
        with self.cond:
            self.done = True
            self.cond.notify_all()

    def wait_for(self, pattern, start=0):
        """The first match of pattern in the lines from index start, and the index after it."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + EVENT_TIMEOUT
        with self.cond:
            while True:
                for i in range(start, len(self.lines)):
                    m = regex.search(self.lines[i])
                    if m:
                        return m, i + 1
                left = deadline - time.monotonic()
                if self.done or left <= 0:
                    raise SystemExit('vnvmodem never printed /%s/ (see its log)' % pattern)
                self.cond.wait(left)

    def line_count(self):
        with self.cond:
            return len(self.lines)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def timed(args, log_path):
    """Runs args to its end: (exit status, wall seconds, CPU seconds user+system)."""
    with open(log_path, 'w') as log:
        start = time.monotonic()
        proc = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        deadline = start + CALL_TIMEOUT
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                proc.kill()
                pid, status, usage = os.wait4(proc.pid, 0)
                break
            time.sleep(0.01)
        wall = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, wall, usage.ru_utime + usage.ru_stime


def send(vm, name, args, folder):
    """One call: the sender's figures, after the modem reported the fax received in full."""
    first = vm.line_count()
    code, wall, cpu = timed(args, os.path.join(folder, name + '.log'))
    m, _ = vm.wait_for(r'RESULT: (.*)', first)
    result = m.group(1)
    if code != 0 or not result.startswith('fax received, %d page(s)' % PAGES):
        raise SystemExit('%s failed (exit %d): %s; logs in %s' % (name, code, result, folder))
    # The coding the sender chose in its DCS (vnfax: MR when the far end offers it).
    m, _ = vm.wait_for(r'DCS: .*, ([12]-D) coding', first)
    coding = 'MR' if m.group(1) == '2-D' else 'MH'
    # The modem's clock: from the DCS (training and page 1 follow) to each page's end of page.
    m, after = vm.wait_for(r'^\s*([\d.]+)  .*phase B', first)
    marks = [float(m.group(1))]
    speeds = set()
    for page in range(1, PAGES + 1):
        m, after = vm.wait_for(r'^\s*([\d.]+)  .*page %d received, .* (\d+) bps' % page, after)
        marks.append(float(m.group(1)))
        speeds.add(int(m.group(2)))
    pages = [b - a for a, b in zip(marks, marks[1:])]
    return {'wall': wall, 'cpu': cpu, 'speeds': speeds, 'pages': pages, 'coding': coding}


def send_over_noise(vm, name, args, folder):
    """One call over a line with bit errors: wall time, exit status, the far end's verdict."""
    first = vm.line_count()
    code, wall, cpu = timed(args, os.path.join(folder, name + '.log'))
    m, _ = vm.wait_for(r'RESULT: (.*)', first)
    result = m.group(1)
    pages = re.search(r'(\d+) page\(s\)', result)
    with vm.cond:
        errors = sum(1 for line in vm.lines[first:] if 'FAULT: bit error' in line)
    return {'wall': wall, 'cpu': cpu, 'code': code, 'result': result.strip(),
            'pages': int(pages.group(1)) if pages else 0, 'bit_errors': errors}


def main_noisy(opts, vm, folder):
    apf, g3s, _ = make_document(os.path.abspath(opts.vnfax), folder)
    vm.wait_for(r'modem ready on')
    vnfax_cmd = [os.path.abspath(opts.vnfax), 'send', '--port', vm.link, '--bps', str(BPS), '--class', '1',
                 '--attempts', '1', '--station', STATION, NUMBER, apf]
    efax_cmd = ['efax', '-d', vm.link, '-l', STATION, '-t', NUMBER] + g3s
    print('%d pages of text, fine resolution, at %d bps through vnvmodem with bit errors at %g in the page '
          'data (seed %d)' % (PAGES, BPS, opts.bit_errors, opts.seed))
    print('%-6s %-6s %9s %5s %12s %11s  %s' % ('round', 'prog', 'wall s', 'exit', 'pages taken', 'bit errors',
                                             'far end'))
    for n in range(opts.rounds):
        for name, cmd in (('vnfax', vnfax_cmd), ('efax', efax_cmd)):
            r = send_over_noise(vm, '%s-%d' % (name, n), cmd, folder)
            print('%-6d %-6s %9.2f %5d %9d/%d %11d  %s' % (n + 1, name, r['wall'], r['code'], r['pages'], PAGES,
                                                          r['bit_errors'], r['result']))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('vnfax')
    parser.add_argument('vnvmodem')
    parser.add_argument('--rounds', type=int, default=1, help='calls of each program (default 1)')
    parser.add_argument('--keep', action='store_true', help='keep the work folder with the logs')
    parser.add_argument('--bit-errors', type=float, default=0, help='bit error rate of the page data')
    parser.add_argument('--seed', type=int, default=1, help='seed of the bit errors (default 1)')
    opts = parser.parse_args()
    for tool in ('efax', 'pbmtog3'):
        if not shutil.which(tool):
            raise SystemExit('%s is not installed (Debian packages efax, netpbm)' % tool)

    folder = tempfile.mkdtemp(prefix='vnfax-vs-efax-')
    inbox = os.path.join(folder, 'inbox')
    os.mkdir(inbox)
    link = os.path.join(folder, 'ttyFAX')
    faults = ['--bit-errors', repr(opts.bit_errors), '--seed', str(opts.seed)] if opts.bit_errors else []
    vm = VModem(os.path.abspath(opts.vnvmodem), inbox, link, os.path.join(folder, 'vnvmodem.log'), faults)
    vm.link = link
    try:
        if opts.bit_errors:
            main_noisy(opts, vm, folder)
            return
        apf, g3s, apf_bytes = make_document(os.path.abspath(opts.vnfax), folder)
        vm.wait_for(r'modem ready on')
        line_bits = [os.path.getsize(g3) * 8 for g3 in g3s]
        vnfax_cmd = [os.path.abspath(opts.vnfax), 'send', '--port', link, '--bps', str(BPS), '--class', '1',
                     '--station', STATION, NUMBER, apf]
        efax_cmd = ['efax', '-d', link, '-l', STATION, '-t', NUMBER] + g3s
        rounds = []
        for n in range(opts.rounds):
            vnfax = send(vm, 'vnfax-%d' % n, vnfax_cmd, folder)
            efax = send(vm, 'efax-%d' % n, efax_cmd, folder)
            rounds.append((vnfax, efax))
    finally:
        vm.stop()
        if opts.keep:
            print('work folder kept: %s' % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

    # The line time of a page: its image data coded as compactly as netpbm codes it (efax's pages).
    page_line_time = sum(line_bits) / len(line_bits) / BPS
    apf_line_time = sum(apf_bytes) * 8 / len(apf_bytes) / BPS
    print('%d pages of text, fine resolution, 1728 pixels wide, sent at %d bps through vnvmodem' % (PAGES, BPS))
    print('line time of a page\'s image data: %.2f s as efax sends it (pbmtog3), %.2f s as the APF file holds it'
          % (page_line_time, apf_line_time))
    print('%-6s %10s %10s %10s %12s %10s %9s' % ('round', 'vnfax s', 'efax s', 'ratio', 'vnfax CPU s',
                                                'CPU/page', '% line'))
    for n, (vnfax, efax) in enumerate(rounds, 1):
        per_page = vnfax['cpu'] / PAGES
        print('%-6d %10.2f %10.2f %10.3f %12.3f %10.4f %8.3f%%'
              % (n, vnfax['wall'], efax['wall'], vnfax['wall'] / efax['wall'], vnfax['cpu'], per_page,
                 100 * per_page / page_line_time))
        for name, figures in (('vnfax', vnfax), ('efax', efax)):
            print('       %-6s %s, seconds a page on the line (DCS to end of page, then page to page): %s'
                  % (name, figures['coding'], ', '.join('%.2f' % t for t in figures['pages'])))
            if figures['speeds'] != {BPS}:
                print('       note: %s sent pages at %s bps' % (name, sorted(figures['speeds'])))
    print('ratio = vnfax wall time / efax wall time (target: at most 0.8); '
          '% line = vnfax CPU per page / line time of a page (target: under 1 %)')
    print('efax CPU s per round: %s' % ', '.join('%.3f' % efax['cpu'] for _, efax in rounds))


if __name__ == '__main__':
    main()
