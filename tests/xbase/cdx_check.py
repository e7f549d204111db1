#!/usr/bin/python3
"""Reads a DBF table and its CDX index without any code of the engine that wrote them, and checks
every tag against the records.

    cdx_check.py TABLE.DBF TABLE.CDX

For each tag the tree is walked twice, from the root down through every interior page and
along the leaf chain, and both walks must give the entries the records call for, sorted by
(key bytes, record). On the way every page is checked: parent keys are the largest entry of
their child, sibling links join each level, all leaves lie at one depth, leaf bit widths and
free space are exact, and no page of the free list is used by a tree. Prints one line of
figures per tag and the length of the free list; exits 1 with the reason on the first fault.

Keys: the expressions are built from field names, UPPER(), DTOS() and "+"; the FOR condition
".not. deleted()" (in any spelling) or none.
"""
import re
import struct
import sys

PAGE = 512
NONE = 0xFFFFFFFF


class Fault(Exception):
    pass


def check(condition, why):
    if not condition:
        raise Fault(why)


def read_table(path):
    data = open(path, 'rb').read()
    count, header_length, record_length = struct.unpack('<IHH', data[4:12])
    fields = {}
    pos, offset = 32, 1
    while data[pos] != 0x0D:
        d = data[pos:pos + 32]
        name = d[:11].split(b'\0')[0].decode('ascii').upper()
        fields[name] = (chr(d[11]), offset, d[16])
        offset += d[16]
        pos += 32
    check(offset == record_length, 'record length does not match the fields')
    records = []
    for i in range(count):
        start = header_length + i * record_length
        records.append(data[start:start + record_length])
    check(len(records[-1]) == record_length if records else True, 'table cut short')
    return fields, records


def key_builder(expression, fields):
    terms = []
    for term in expression.replace(' ', '').upper().split('+'):
        m = re.fullmatch(r'(UPPER|DTOS)\((\w+)\)|(\w+)', term)
        check(m, 'key expression not understood: ' + expression)
        function, name = (m.group(1), m.group(2)) if m.group(1) else (None, m.group(3))
        check(name in fields, 'no field ' + name)
        terms.append((function, fields[name]))

    def build(record):
        key = b''
        for function, (kind, offset, length) in terms:
            raw = record[offset:offset + length]
            if kind == 'L':
                raw = b'T' if raw in (b'T', b't', b'Y', b'y') else b'F'
            elif function == 'UPPER':
                raw = bytes(c - 32 if 97 <= c <= 122 else c for c in raw)
            key += raw
        return key
    return build


def for_builder(expression):
    text = expression.replace(' ', '').upper()
    if text == '':
        return lambda record: True
    check(text in ('.NOT.DELETED()', '!DELETED()', 'NOTDELETED()'), 'FOR condition not understood: ' + expression)
    return lambda record: record[0:1] != b'*'


class Index:
    def __init__(self, path):
        self.data = open(path, 'rb').read()
        check(len(self.data) % PAGE == 0 and len(self.data) >= 3 * PAGE, 'size is not whole pages')
        self.used = set()

    def page(self, offset):
        check(offset % PAGE == 0 and 1024 <= offset <= len(self.data) - PAGE, 'page %#x outside the file' % offset)
        return self.data[offset:offset + PAGE]

    def header(self, offset):
        h = self.data[offset:offset + 1024]
        root, = struct.unpack('<I', h[0:4])
        keylen, = struct.unpack('<H', h[12:14])
        options = h[14]
        descending, for_start, for_len, key_start, key_len = struct.unpack('<HHHHH', h[502:512])
        pool = h[512:]
        key = pool[key_start:key_start + key_len].split(b'\0')[0].decode('latin-1')
        cond = pool[for_start:for_start + for_len].split(b'\0')[0].decode('latin-1') if options & 0x08 else ''
        return root, keylen, descending, key, cond

    def node(self, offset, keylen, pad):
        p = self.page(offset)
        attributes, n, left, right = struct.unpack('<HHII', p[0:12])
        node = {'offset': offset, 'leaf': bool(attributes & 2), 'root': bool(attributes & 1), 'left': left,
                'right': right, 'entries': []}
        if not node['leaf']:
            check(n * (keylen + 8) <= PAGE - 12, 'interior page %#x holds too many keys' % offset)
            for i in range(n):
                e = p[12 + i * (keylen + 8):12 + (i + 1) * (keylen + 8)]
                rec, child = struct.unpack('>II', e[keylen:])
                node['entries'].append((e[:keylen], rec, child))
            return node
        free, rec_mask, dup_mask, trl_mask, rec_bits, dup_bits, trl_bits, width = struct.unpack('<HIBBBBBB', p[12:24])
        check(rec_bits + dup_bits + trl_bits == 8 * width, 'leaf %#x: bit widths do not fill its entries' % offset)
        check(rec_mask == (1 << rec_bits) - 1 and dup_mask == (1 << dup_bits) - 1 and trl_mask == (1 << trl_bits) - 1,
              'leaf %#x: masks do not match the bit widths' % offset)
        node['width'] = width
        pos, previous, stored = PAGE, b'', 0
        for i in range(n):
            v = int.from_bytes(p[24 + i * width:24 + (i + 1) * width], 'little')
            rec = v & rec_mask
            dup = (v >> rec_bits) & dup_mask
            trail = (v >> (rec_bits + dup_bits)) & trl_mask
            check(dup + trail <= keylen, 'leaf %#x: dup + trail beyond the key' % offset)
            check(i > 0 or dup == 0, 'leaf %#x: first entry shares bytes with nothing' % offset)
            length = keylen - dup - trail
            pos -= length
            stored += length
            check(pos >= 24 + n * width, 'leaf %#x: key bytes run into the entries' % offset)
            key = previous[:dup] + p[pos:pos + length] + bytes([pad]) * trail
            previous = key
            node['entries'].append((key, rec, None))
        check(free == 488 - n * width - stored, 'leaf %#x: free space %d is not exact' % (offset, free))
        return node

    def walk(self, root, keylen, pad):
        """The entries in tree order, with the tree's checks; returns (entries, levels)."""
        levels = []

        def visit(offset, depth, bound):
            check(offset not in self.used, 'page %#x used twice' % offset)
            self.used.add(offset)
            node = self.node(offset, keylen, pad)
            check(node['root'] == (depth == 0), 'page %#x: root flag does not match its place' % offset)
            while len(levels) <= depth:
                levels.append([])
            levels[depth].append(node)
            if node['leaf']:
                out = [(k, r) for k, r, _ in node['entries']]
            else:
                check(node['entries'], 'interior page %#x is empty' % offset)
                out = []
                for key, rec, child in node['entries']:
                    below = visit(child, depth + 1, (key, rec))
                    check(not below or below[-1] == (key, rec),
                          'page %#x: a parent key is not the largest entry of its child' % offset)
                    out += below
            return out

        entries = visit(root, 0, None)
        for depth, level in enumerate(levels):
            check(all(n['leaf'] for n in level) == (depth == len(levels) - 1), 'leaves at different depths')
            for i, n in enumerate(level):
                check(n['left'] == (level[i - 1]['offset'] if i else NONE), 'page %#x: left link wrong' % n['offset'])
                check(n['right'] == (level[i + 1]['offset'] if i + 1 < len(level) else NONE),
                      'page %#x: right link wrong' % n['offset'])
        chain = []
        offset = levels[-1][0]['offset']
        while offset != NONE:
            node = self.node(offset, keylen, pad)
            chain += [(k, r) for k, r, _ in node['entries']]
            offset = node['right']
        check(chain == entries, 'the leaf chain and the tree disagree')
        for a, b in zip(entries, entries[1:]):
            check(a < b, 'entries out of order or listed twice')
        return entries, levels

    def free_pages(self):
        pages, offset = set(), struct.unpack('<I', self.data[4:8])[0]
        while offset not in (0, NONE):
            check(offset not in pages, 'the free list runs in a loop')
            self.page(offset)
            pages.add(offset)
            offset = struct.unpack('<I', self.data[offset:offset + 4])[0]
        return pages


def main():
    fields, records = read_table(sys.argv[1])
    index = Index(sys.argv[2])
    directory, _ = index.walk(struct.unpack('<I', index.data[0:4])[0], 10, 0x20)
    for name, header in directory:
        name = name.decode('ascii').strip()
        root, keylen, descending, key_text, for_text = index.header(header)
        index.used.update((header, header + PAGE))
        build, member = key_builder(key_text, fields), for_builder(for_text)
        is_logical = all(fields[t][0] == 'L' for t in re.findall(r'\w+', key_text.upper()) if t in fields)
        pad = 0x00 if is_logical else 0x20
        wanted = sorted((build(r), i + 1) for i, r in enumerate(records) if member(r))
        check(all(len(k) == keylen for k, _ in wanted), 'tag %s: key length %d does not match' % (name, keylen))
        entries, levels = index.walk(root, keylen, pad)
        check(entries == wanted, 'tag %s: the entries do not match the records (%d held, %d wanted)'
              % (name, len(entries), len(wanted)))
        leaves = levels[-1]
        print('TAG %s entries=%d depth=%d leaves=%d wide=%d descending=%d' % (
            name, len(entries), len(levels), len(leaves), sum(1 for n in leaves if n['width'] > 3), descending))
    free = index.free_pages()
    check(not (free & index.used), 'a page on the free list is in use')
    print('OK free=%d' % len(free))


if __name__ == '__main__':
    try:
        main()
    except Fault as fault:
        print('FAULT', fault)
        sys.exit(1)
