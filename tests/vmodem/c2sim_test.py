#!/usr/bin/env python3
"""The Class 2 / Class 2.0 modem simulator, driven over its pseudo-terminal.

Each test starts vnc2sim with a script for the far end and holds the conversation a fax program
would, checking the reports of ITU-T T.32 (and Class 2) and the page data that crosses the port.
Usage: c2sim_test.py PATH/TO/vnc2sim [unittest arguments]
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty
import unittest

C2SIM = None
TIMEOUT = 30  # generous: the simulator answers within a few seconds of simulated line time

DLE, ETX, XON, DC2 = b'\x10', b'\x03', b'\x11', b'\x12'


def stuffed(data):
    return data.replace(DLE, DLE + DLE)


def reverse_bits(data):
    return bytes(int('{:08b}'.format(b)[::-1], 2) for b in data)


class Port:
    """The program's side of the simulated modem: commands out, answers in."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.buffer = b''
        self.rings = 0

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def send(self, data):
        os.write(self.fd, data)

    def command(self, text):
        self.send(text.encode() + b'\r')

    def read_until(self, marker, timeout=TIMEOUT):
        """Everything up to and including marker (bytes)."""
        deadline = time.monotonic() + timeout
        while marker not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError('no %r from the modem; got %r' % (marker, self.buffer))
            if select.select([self.fd], [], [], left)[0]:
                self.buffer += os.read(self.fd, 65536)
        end = self.buffer.index(marker) + len(marker)
        got, self.buffer = self.buffer[:end], self.buffer[end:]
        return got

    def lines_until(self, finals=('OK', 'ERROR', 'BUSY', 'NO ANSWER', 'NO CARRIER', 'CONNECT')):
        """Result lines up to a final result code; a RING in between is counted, not returned."""
        lines = []
        while True:
            line = self.read_until(b'\r\n').strip().decode('latin-1')
            if line == 'RING':
                self.rings += 1
            elif line:
                lines.append(line)
                if line in finals:
                    return lines

    def wait_for_ring(self):
        while self.rings == 0:
            line = self.read_until(b'\r\n').strip()
            self.rings += line == b'RING'
        self.rings -= 1

    def ask(self, text):
        self.command(text)
        return self.lines_until()


class Class2Simulator(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='c2sim-test-')
        self.sim = None
        self.port = None

    def tearDown(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def stop(self):
        if self.port:
            self.port.close()
            self.port = None
        if self.sim:
            if self.sim.poll() is None:
                self.sim.terminate()
                self.sim.wait(10)
            self.sim.stdout.close()
            self.sim = None

    def start(self, *args):
        self.sim = subprocess.Popen([C2SIM, '--save', self.dir] + list(args), stdout=subprocess.PIPE, text=True)
        line = self.sim.stdout.readline()
        path = re.search(r'ready on (\S+)', line).group(1)
        self.port = Port(path)
        self.assertEqual(self.port.ask('ATE0'), ['ATE0', 'OK'])  # echoed before echo goes off
        return self.port

    def saved(self, n):
        with open(os.path.join(self.dir, 'page-%03d.g3' % n), 'rb') as f:
            return f.read()

    def setup_class2(self, port):
        self.assertEqual(port.ask('AT+FCLASS=?'), ['0,2,2.0', 'OK'])
        self.assertEqual(port.ask('AT+FCLASS=2'), ['OK'])
        self.assertEqual(port.ask('AT+FLID="+1 555 0100"'), ['OK'])
        self.assertEqual(port.ask('AT+FDIS=1,3,0,2,0,0,0,0'), ['OK'])

    def setup_class20(self, port):
        for command in ('AT+FCLASS=2.0', 'AT+FLI="+1 555 0100"', 'AT+FLO=2', 'AT+FNR=1,1,1,0', 'AT+FIS=0,5,0,2,0,0,0,0'):
            self.assertEqual(port.ask(command), ['OK'], command)

    def test_class2_send_with_a_page_sent_again(self):
        port = self.start('--page-codes', '1,2,1', '--remote-id', 'FAR END')
        self.setup_class2(port)
        self.assertEqual(port.ask('ATDT5550199'), ['+FCON', '+FCSI:"FAR END"', '+FDIS:1,5,0,2,0,0,0,0', 'OK'])
        page1 = bytes(range(256)) * 4  # holds DLE bytes, sent doubled
        page2 = b'\x00\x80\xb2\x59\x01\x00' * 50
        sent = []
        for page, ppm, report in ((page1, 0, ['+FPTS:1', 'OK']),
                                  (page2, 2, ['+FPTS:2', 'OK']),  # the far end wants it again
                                  (page2, 2, ['+FPTS:1', '+FHNG:0', 'OK'])):
            self.assertEqual(port.ask('AT+FDT'), ['+FDCS:1,3,0,2,0,0,0,0', 'CONNECT'])
            port.read_until(XON)
            port.send(stuffed(page) + DLE + ETX)
            self.assertEqual(port.lines_until(), ['OK'])
            self.assertEqual(port.ask('AT+FET=%d' % ppm), report)
            sent.append(page)
        for n, page in enumerate(sent, 1):
            self.assertEqual(self.saved(n), page)

    def test_class20_send_with_a_rejected_page(self):
        port = self.start('--page-codes', '1,2,1', '--no-id')
        self.setup_class20(port)
        # No identifier report: only the connection and capabilities.
        self.assertEqual(port.ask('ATD5550199'), ['+FCO', '+FIS:1,5,0,2,0,0,0,0', 'OK'])
        page = b'\x10\x10\x01' * 100
        self.assertEqual(port.ask('AT+FDT'), ['+FCS:0,5,0,2,0,0,0,0', 'CONNECT'])
        port.send(stuffed(page) + DLE + b',')
        self.assertEqual(port.lines_until(), ['OK'])
        self.assertEqual(port.ask('AT+FDT'), ['+FCS:0,5,0,2,0,0,0,0', 'CONNECT'])
        port.send(stuffed(page) + DLE + b'.')
        self.assertEqual(port.lines_until(), ['ERROR'])
        self.assertEqual(port.ask('AT+FPS?'), ['+FPS:2', 'OK'])
        self.assertEqual(port.ask('AT+FDT'), ['+FCS:0,5,0,2,0,0,0,0', 'CONNECT'])
        port.send(stuffed(page) + DLE + b'.')
        self.assertEqual(port.lines_until(), ['+FHS:00', 'OK'])
        self.assertEqual(self.saved(3), page)

    def test_calls_that_get_nowhere(self):
        dial = 'ATDT5550199'
        cases = [
            # After a busy line or no answer the next call goes through.
            (['--busy', '1'], [(dial, ['BUSY']), (dial, ['+FCON'])]),
            (['--no-answer', '1'], [(dial, ['NO ANSWER']), (dial, ['+FCON'])]),
            (['--refuse'], [(dial, ['+FCON', '+FHNG:21', 'OK'])]),
            (['--refuse=27'], [(dial, ['+FCON', '+FHNG:27', 'OK'])]),
            (['--fail', 'AT+FDIS'], [('AT+FDIS=1,3,0,2,0,0,0,0', ['ERROR'])]),
        ]
        for args, dialogue in cases:
            with self.subTest(args=args):
                self.stop()
                port = self.start(*args)
                self.assertEqual(port.ask('AT+FCLASS=2'), ['OK'])
                for command, answer in dialogue:
                    self.assertEqual(port.ask(command)[:len(answer)], answer)
                    port.ask('ATH')

    def test_far_end_hangs_up_after_a_page(self):
        port = self.start('--hang-up-after', '1', '--hang-up-code', '52')
        self.setup_class2(port)
        port.ask('ATDT5550199')
        self.assertEqual(port.ask('AT+FDT')[-1], 'CONNECT')
        port.read_until(XON)
        port.send(b'\x00' * 100 + DLE + ETX)
        self.assertEqual(port.lines_until(), ['OK'])
        self.assertEqual(port.ask('AT+FET=0'), ['+FPTS:1', 'OK'])
        self.assertEqual(port.ask('AT+FDT'), ['+FHNG:52', 'ERROR'])

    def test_class2_receive_with_a_page_received_again(self):
        pages = [bytes([0x01, 0x10, 0x80]) * 30, bytes([0x00, 0x28, 0x9b]) * 40]
        files = []
        for n, page in enumerate(pages):
            files.append(os.path.join(self.dir, 'in%d.g3' % n))
            with open(files[-1], 'wb') as f:
                f.write(page)
        port = self.start('--call-after', '0', '--page', files[0], '--page', files[1], '--page-codes', '1,2,1',
                          '--no-id', '--calls', '1')
        self.setup_class2(port)
        port.wait_for_ring()
        # No transmitter identifier report.
        self.assertEqual(port.ask('ATA'), ['+FCON', '+FDCS:1,5,0,2,0,0,0,0', 'OK'])
        # The page reported bad (code 2) arrives damaged, its second half lost; then whole.
        for page, report in ((pages[0], ['+FPTS:1', '+FET:0', 'OK']),
                             (pages[1][:len(pages[1]) // 2], ['+FPTS:2', '+FET:2', 'OK']),
                             (pages[1], ['+FPTS:1', '+FET:2', 'OK'])):
            self.assertEqual(port.ask('AT+FDR'), ['CONNECT'])
            port.send(DC2)
            data = port.read_until(DLE + ETX)
            # Class 2 delivers each byte bit-reversed, with DLE doubled.
            self.assertEqual(reverse_bits(data[:-2].replace(DLE + DLE, DLE)), page)
            self.assertEqual(port.lines_until(), report)
        self.assertEqual(port.ask('AT+FDR'), ['+FHNG:0', 'OK'])
        port.close()
        self.assertEqual(self.sim.wait(TIMEOUT), 0)

    def test_class20_receive_refused_by_the_program(self):
        port = self.start('--call-after', '0', '--remote-id', 'CALLER', '--calls', '1')
        self.setup_class20(port)
        self.assertEqual(port.ask('ATS0=1'), ['OK'])
        port.wait_for_ring()  # answered on the first ring
        self.assertEqual(port.lines_until(), ['+FCO', '+FTI:"CALLER"', '+FCS:1,5,0,2,0,0,0,0', 'OK'])
        self.assertEqual(port.ask('AT+FKS'), ['+FHS:02', 'OK'])
        port.close()
        self.assertEqual(self.sim.wait(TIMEOUT), 0)

    def test_closing_the_port_resets_the_modem(self):
        port = self.start()
        self.setup_class20(port)
        port.ask('ATD5550199')
        path = os.ttyname(port.fd)
        port.close()
        time.sleep(0.5)
        self.port = Port(path)
        # Power-on state: echo on, data mode (fax commands refused until a class is chosen).
        self.port.command('AT')
        self.assertEqual(self.port.read_until(b'OK\r\n'), b'AT\r\r\nOK\r\n')
        self.assertEqual(self.port.ask('AT+FDT'), ['AT+FDT', 'ERROR'])


if __name__ == '__main__':
    C2SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
