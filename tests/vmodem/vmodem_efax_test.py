#!/usr/bin/env python3
"""The virtual fax modem against efax, an independent Class 1 fax program.

Each test runs vnvmodem in real time with efax on its pseudo-terminal and checks the pages that
arrive, decoded with libtiff and netpbm tools, against the pages sent. Usage:
    vmodem_efax_test.py PATH/TO/vnvmodem [unittest arguments]
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import unittest

VMODEM = None

# Calls take about 20 s of line time; these limits only guard against a hang on a slow machine.
CALL_TIMEOUT = 300
EVENT_TIMEOUT = 180


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def read_pbm(path):
    """Rows of a raw PBM (P4) file as bytes objects, and its width."""
    with open(path, 'rb') as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    assert fields[0] == b'P4', path
    width, height = int(fields[1]), int(fields[2])
    stride = (width + 7) // 8
    return [data[pos + i * stride: pos + (i + 1) * stride] for i in range(height)], width


def make_page(folder, name, text):
    """A 1728-pixel wide fine page of text, as PBM and raw G3 (for efax).

    The page takes a few seconds to send: efax divides by the whole seconds a page took."""
    pbm = os.path.join(folder, name + '.pbm')
    text_pbm = run(['pbmtext'], input=('\n'.join([text] * 20) + '\n').encode()).stdout
    with open(pbm, 'wb') as f:
        f.write(run(['pnmpad', '-width', '1728', '-height', '600', '-white'], input=text_pbm).stdout)
    with open(os.path.join(folder, name + '.g3'), 'wb') as f:
        f.write(run(['pbmtog3', pbm]).stdout)
    return pbm


def tiff_pages(tiff, folder):
    """Each page of a TIFF file decoded to a PBM file, in page order."""
    work = tempfile.mkdtemp(prefix='split-', dir=folder)
    run(['tiffsplit', tiff, os.path.join(work, 'page-')])
    pages = []
    for part in sorted(os.listdir(work)):
        pbm = os.path.join(work, part + '.pbm')
        with open(pbm, 'wb') as f:
            f.write(run(['tifftopnm', os.path.join(work, part)]).stdout)
        pages.append(pbm)
    return pages


class VModem:
    """vnvmodem running in the background, its output collected line by line."""

    def __init__(self, args, log_path):
        self.log_path = log_path
        self.log = open(log_path, 'w')
        self.lines = []
        self.done = False
        self.cond = threading.Condition()
        self.proc = subprocess.Popen([VMODEM] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)
        self.reader = threading.Thread(target=self._collect, daemon=True)
        self.reader.start()

    def _collect(self):
        for line in self.proc.stdout:
            self.log.write(line)
            self.log.flush()
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        self.proc.stdout.close()
        self.log.close()
        with self.cond:
            self.done = True
            self.cond.notify_all()

    def text(self):
        with self.cond:
            return ''.join(self.lines)

    def wait_for(self, pattern, timeout=EVENT_TIMEOUT):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for line in self.lines:
                    m = regex.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if self.done or left <= 0:
                    raise AssertionError('vnvmodem never printed /%s/' % pattern)
                self.cond.wait(left)

    def port(self, which='modem'):
        return self.wait_for(which + r' ready on (/dev/\S+)').group(1)

    def finish(self, timeout=EVENT_TIMEOUT):
        """Waits for vnvmodem to end by itself and for the last of its output."""
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise AssertionError('vnvmodem did not stop by itself')
        self.reader.join(timeout)
        return code

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.reader.join(10)


class VirtualModemWithEfax(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='vmodem-test-')
        self.logs = []
        self.processes = []
        self.page1 = make_page(self.dir, 'page1', 'Page one: the quick brown fox 0123456789')
        self.page2 = make_page(self.dir, 'page2', 'Page two: JUMPS OVER THE LAZY DOG')

    def tearDown(self):
        for p in self.processes:
            p.stop()

    def run(self, result=None):
        # On a failure the logs of vnvmodem and efax say what happened on the line.
        result = result if result is not None else self.defaultTestResult()
        problems = len(result.failures) + len(result.errors)
        super().run(result)
        if hasattr(self, 'dir'):
            if len(result.failures) + len(result.errors) > problems:
                self.dump_logs()
            shutil.rmtree(self.dir, ignore_errors=True)
        return result

    def dump_logs(self):
        for path in self.logs:
            if os.path.exists(path):
                with open(path, errors='replace') as f:
                    sys.stderr.write('----- %s -----\n%s\n' % (os.path.basename(path), f.read()))

    def vmodem(self, *args):
        log = os.path.join(self.dir, 'vnvmodem-%d.log' % len(self.processes))
        self.logs.append(log)
        vm = VModem(list(args), log)
        self.processes.append(vm)
        return vm

    def efax(self, name, args):
        """Runs efax to its end; returns its exit code."""
        log = os.path.join(self.dir, name + '.log')
        self.logs.append(log)
        with open(log, 'w') as f:
            return subprocess.run(['efax', '-v', 'ewinchmrt'] + args, stdout=f, stderr=subprocess.STDOUT,
                                  timeout=CALL_TIMEOUT, cwd=self.dir).returncode

    def efax_background(self, name, args):
        log = os.path.join(self.dir, name + '.log')
        self.logs.append(log)
        with open(log, 'w') as f:
            proc = subprocess.Popen(['efax', '-v', 'ewinchmrt'] + args, stdout=f, stderr=subprocess.STDOUT,
                                    cwd=self.dir)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        return proc

    def assert_same_page(self, received_pbm, sent_pbm):
        """The received page holds exactly the sent rows; any extra rows (a sender's margin) are white."""
        got, got_width = read_pbm(received_pbm)
        want, want_width = read_pbm(sent_pbm)
        self.assertEqual(got_width, want_width)
        for offset in range(0, len(got) - len(want) + 1):
            if got[offset:offset + len(want)] == want:
                rest = got[:offset] + got[offset + len(want):]
                self.assertTrue(all(not any(row) for row in rest), 'extra rows are not white')
                return
        self.fail('the sent page is not in %s' % received_pbm)

    def assert_tiff_holds(self, tiff, sent_pages):
        pages = tiff_pages(tiff, self.dir)
        self.assertEqual(len(pages), len(sent_pages), 'pages in ' + tiff)
        for got, want in zip(pages, sent_pages):
            self.assert_same_page(got, want)

    def test_answer_mode_receives_what_efax_sends(self):
        inbox = os.path.join(self.dir, 'inbox')
        os.mkdir(inbox)
        vm = self.vmodem('answer', '--dir', inbox, '--calls', '1')
        port = vm.port()
        self.assertEqual(self.efax('efax-send', ['-d', port, '-l', '+1 555 0100', '-h', ' ', '-t', '5550199',
                                                 'page1.g3', 'page2.g3']), 0)
        self.assertEqual(vm.finish(), 0)
        log = vm.text()
        self.assertIn('got  TSI: "+1 555 0100"', log)
        self.assertIn('RESULT: fax received, 2 page(s)', log)
        self.assert_tiff_holds(os.path.join(inbox, 'fax-001.tif'), [self.page1, self.page2])

    def test_answer_mode_busy_then_answered(self):
        inbox = os.path.join(self.dir, 'inbox')
        os.mkdir(inbox)
        vm = self.vmodem('answer', '--dir', inbox, '--busy', '1', '--calls', '2', '--max-bps', '9600')
        port = vm.port()
        self.assertNotEqual(self.efax('efax-busy', ['-d', port, '-h', ' ', '-t', '5550199', 'page1.g3']), 0)
        vm.wait_for(r'modem -> BUSY')
        self.assertEqual(self.efax('efax-send', ['-d', port, '-h', ' ', '-t', '5550199', 'page1.g3']), 0)
        self.assertEqual(vm.finish(), 0)
        self.assertIn('9600 bps V.29', vm.text())
        self.assert_tiff_holds(os.path.join(inbox, 'fax-001.tif'), [self.page1])

    def test_dropped_port_is_explained_and_the_modem_recovers(self):
        inbox = os.path.join(self.dir, 'inbox')
        os.mkdir(inbox)
        vm = self.vmodem('answer', '--dir', inbox, '--calls', '2')
        port = vm.port()
        # A program that dials and then vanishes mid-call: closing the port drops DTR.
        fd = os.open(port, os.O_RDWR | os.O_NOCTTY)
        os.write(fd, b'ATE0\rAT+FCLASS=1\rATD5550199\r')
        vm.wait_for(r'remote fax -> sent DIS')
        os.close(fd)
        vm.wait_for(r'taken as DTR dropped')
        vm.wait_for(r'RESULT: CALL FAILED')
        self.assertEqual(self.efax('efax-send', ['-d', port, '-h', ' ', '-t', '5550199', 'page2.g3']), 0)
        self.assertEqual(vm.finish(), 1)  # one of the two calls failed
        self.assertIn('that is: the program hung up or closed the port', vm.text())
        self.assert_tiff_holds(os.path.join(inbox, 'fax-001.tif'), [self.page2])
        self.assertFalse(os.path.exists(os.path.join(inbox, 'fax-002.tif')))

    def test_far_end_hanging_up_in_a_page_keeps_the_pages_before(self):
        inbox = os.path.join(self.dir, 'inbox')
        os.mkdir(inbox)
        vm = self.vmodem('answer', '--dir', inbox, '--calls', '1', '--drop-in-page', '2')
        port = vm.port()
        self.assertNotEqual(self.efax('efax-send', ['-d', port, '-h', ' ', '-t', '5550199', 'page1.g3', 'page2.g3']), 0)
        self.assertEqual(vm.finish(), 1)
        log = vm.text()
        self.assertIn('hangs up in the middle of page 2', log)
        self.assertIn('RESULT: CALL FAILED', log)
        self.assertIn('the 1 complete page(s) are kept', log)
        self.assert_tiff_holds(os.path.join(inbox, 'fax-001.tif'), [self.page1])

    def test_call_mode_calls_again(self):
        tiff = os.path.join(self.dir, 'send.tif')
        with open(tiff, 'wb') as f:
            f.write(run(['efix', '-i', 'pbm', '-o', 'tiffg3', self.page2]).stdout)
        vm = self.vmodem('call', '--file', tiff, '--after', '2', '--calls', '2', '--interval', '2')
        port = vm.port()
        for call in (1, 2):
            rx = os.path.join(self.dir, 'rx%d' % call)
            os.mkdir(rx)
            self.assertEqual(self.efax('efax-receive-%d' % call,
                                       ['-d', port, '-w', '-iS0=1', '-r', os.path.join(rx, 'fax')]), 0)
            self.assert_tiff_holds(os.path.join(rx, 'fax.001'), [self.page2])
        self.assertEqual(vm.finish(), 0)
        self.assertIn('2 call(s), 2 fax(es) sent', vm.text())

    def test_call_mode_sends_to_efax(self):
        tiff = os.path.join(self.dir, 'send.tif')
        parts = []
        for n, page in enumerate([self.page1, self.page2]):
            parts.append(os.path.join(self.dir, 'part%d.tif' % n))
            with open(parts[-1], 'wb') as f:
                f.write(run(['efix', '-i', 'pbm', '-o', 'tiffg3', page]).stdout)
        run(['tiffcp'] + parts + [tiff])
        rx = os.path.join(self.dir, 'rx')
        os.mkdir(rx)
        vm = self.vmodem('call', '--file', tiff, '--after', '3')
        port = vm.port()
        # efax lets the modem answer by itself (S0=1) and waits for its CONNECT.
        self.assertEqual(self.efax('efax-receive', ['-d', port, '-w', '-iS0=1', '-r', os.path.join(rx, 'fax')]), 0)
        self.assertEqual(vm.finish(), 0)
        self.assertIn('RESULT: fax sent, 2 page(s)', vm.text())
        received = sorted(os.listdir(rx))
        self.assertEqual(received, ['fax.001', 'fax.002'])
        for name, sent in zip(received, [self.page1, self.page2]):
            self.assert_tiff_holds(os.path.join(rx, name), [sent])

    def test_pair_mode_lets_two_programs_fax_each_other(self):
        rx = os.path.join(self.dir, 'rx')
        os.mkdir(rx)
        vm = self.vmodem('pair', '--calls', '1')
        port_a = vm.port('modem A')
        port_b = vm.port('modem B')
        receiver = self.efax_background('efax-receive', ['-d', port_b, '-w', '-iS0=1', '-r', os.path.join(rx, 'fax')])
        vm.wait_for(r'modem B <- AT\+FCLASS=1')  # the receiver is ready
        self.assertEqual(self.efax('efax-send', ['-d', port_a, '-h', ' ', '-t', '5550199', 'page1.g3', 'page2.g3']), 0)
        self.assertEqual(receiver.wait(CALL_TIMEOUT), 0)
        self.assertEqual(vm.finish(), 0)
        self.assertIn('modem B -> frame DCS', vm.text())
        received = sorted(os.listdir(rx))
        self.assertEqual(received, ['fax.001', 'fax.002'])
        for name, sent in zip(received, [self.page1, self.page2]):
            self.assert_tiff_holds(os.path.join(rx, name), [sent])


class VirtualModemPort(unittest.TestCase):
    """What a program sees on the port, without a call."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='vmodem-port-')
        self.vm = VModem(['answer', '--dir', self.dir], os.path.join(self.dir, 'vnvmodem.log'))
        self.path = self.vm.port()

    def tearDown(self):
        self.vm.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def open(self):
        # Raw mode set without flushing (tty.setraw would flush, hiding stale modem output).
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd, termios.TCSANOW)
        return fd

    def ask(self, fd, command, final=b'OK\r\n'):
        os.write(fd, command + b'\r')
        got = b''
        deadline = time.monotonic() + EVENT_TIMEOUT
        while not got.endswith(final):
            self.assertGreater(deadline - time.monotonic(), 0, 'no answer to %r: %r' % (command, got))
            if select.select([fd], [], [], 1)[0]:
                got += os.read(fd, 4096)
        return got

    def test_commands_a_fax_program_sends_at_start(self):
        fd = self.open()
        try:
            for command, answer in ((b'ATE0Q0V1X4S0=0S2=43', b'OK'), (b'AT+FCLASS=?', b'0,1,1.0'),
                                    (b'AT+FCLASS=1', b'OK'), (b'AT+FTM=?', b'24,48,72,73,74,96,97,98,121,122,145,146')):
                self.assertIn(answer, self.ask(fd, command))
            # Answering a line that does not ring ends like a real modem's attempt.
            self.assertIn(b'NO CARRIER', self.ask(fd, b'ATA', final=b'NO CARRIER\r\n'))
        finally:
            os.close(fd)

    def test_a_new_program_does_not_read_what_the_modem_said_to_the_last(self):
        fd = self.open()
        self.ask(fd, b'ATE0')
        os.write(fd, b'ATI3\r')  # its answer is never read
        self.vm.wait_for(r'modem <- ATI3')
        time.sleep(0.5)
        os.close(fd)
        self.vm.wait_for(r'the program closed')
        fd = self.open()
        try:
            # The modem was reset (echo on again), and the old answer is gone.
            self.assertEqual(self.ask(fd, b'AT'), b'AT\r\r\nOK\r\n')
        finally:
            os.close(fd)


class FailedCallExplained(unittest.TestCase):
    """A program that offers a speed code T.30 does not define: the trace must say so."""

    def test_invalid_rate_in_dis(self):
        folder = tempfile.mkdtemp(prefix='vmodem-explain-')
        self.addCleanup(shutil.rmtree, folder, True)
        page = make_page(folder, 'page', 'x')
        tiff = os.path.join(folder, 'page.tif')
        with open(tiff, 'wb') as f:
            f.write(run(['efix', '-i', 'pbm', '-o', 'tiffg3', page]).stdout)
        vm = VModem(['call', '--file', tiff, '--after', '0'], os.path.join(folder, 'vnvmodem.log'))
        self.addCleanup(vm.stop)
        fd = os.open(vm.port(), os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, fd)
        tty.setraw(fd)
        received = b''

        def wait(marker):
            nonlocal received
            deadline = time.monotonic() + EVENT_TIMEOUT
            while marker not in received:
                self.assertGreater(deadline - time.monotonic(), 0, 'no %r: %r' % (marker, received))
                if select.select([fd], [], [], 1)[0]:
                    received += os.read(fd, 4096)
            received = received[received.index(marker) + len(marker):]

        for command in (b'ATE0', b'AT+FCLASS=1'):
            os.write(fd, command + b'\r')
            wait(b'OK\r\n')
        wait(b'RING')
        os.write(fd, b'ATA\r')
        wait(b'CONNECT\r\n')
        os.write(fd, b'\xff\x03\x40' + b' ' * 20 + b'\x10\x03')  # CSI
        wait(b'CONNECT\r\n')
        os.write(fd, b'\xff\x13\x80\x00\x66\xf9\x00\x10\x03')  # DIS with rate bits 11 and 14 only
        wait(b'OK\r\n')
        vm.wait_for(r'got  DIS: rate bits 11-14 = 1001 \(not a valid T.30 code\)')
        vm.wait_for(r'T.30 status: Far end is not compatible')


if __name__ == '__main__':
    VMODEM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
