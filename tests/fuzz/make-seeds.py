#!/usr/bin/env python3
"""Writes the small generated seeds of tests/fuzz/corpus; the fixtures' seeds are copied."""
import base64, hashlib, json, os, plistlib, shutil, sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.join(here, '..', '..')
fixtures = os.path.join(root, 'tests', 'fixtures')


def put(name, file, data):
    folder = os.path.join(here, 'corpus', name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, file), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def copy(name, path, limit=4096):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) <= limit:
        rel = os.path.relpath(path, fixtures).replace(os.sep, '-')
        put(name, rel, data)


# Property lists: every kind of value, both forms, and a shared array (references may repeat).
shared = [0, 0, 0]
value = {'s': 'text', 'u': 'caf\u00e9', 'i': -5, 'big': 2**63 + 1, 'r': 0.1, 'b': True, 'd': b'\x00\x01',
         'date': __import__('datetime').datetime(2020, 1, 2, 3, 4, 5), 'a': [1, 'two', [3]], 'shared': [shared, shared, shared]}
put('plist', 'all.bplist', plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
put('plist', 'all.plist', plistlib.dumps(value, fmt=plistlib.FMT_XML))
put('plist', 'uid.bplist', plistlib.dumps({'$top': plistlib.UID(3)}, fmt=plistlib.FMT_BINARY))
put('plist', 'empty.plist', plistlib.dumps({}, fmt=plistlib.FMT_XML))
put('plist', 'array.bplist', plistlib.dumps(['x'] * 20, fmt=plistlib.FMT_BINARY))

# XML: texts, sections, comments, instructions, namespaces, xml:space, references.
put('xml', 'mixed.xml', '<?xml version="1.0" encoding="UTF-8"?>\n<r xmlns:p="urn:p" xml:space="preserve">'
    '<p:a x="1" y="&amp;&#65;">t &lt; u</p:a>\n <![CDATA[c<d]]><!--note--><?pi data?><?bare?><e/></r>\n')
put('xml', 'latin1.xml', b'<?xml version="1.0" encoding="ISO-8859-1"?><r a="\xe9">\xe9</r>')
put('xml', 'utf16.xml', '<?xml version="1.0" encoding="UTF-16"?><r>\u00e9</r>'.encode('utf-16'))
put('xml', 'crlf.xml', '<r>\r\n <![CDATA[x]]>\r\n <!--c-->\r\n <?p d?>\r\n <t>a</t>\r\n</r>\r\n')
put('xml', 'blank.xml', '<r>\n  <a>  </a>\t<b xml:space="default"> </b></r>')
for sub in ('xmltest/valid/sa', 'sun/valid', 'oasis'):
    folder = os.path.join(fixtures, 'w3c-xml', sub)
    if os.path.isdir(folder):
        for file in sorted(os.listdir(folder))[:25]:
            path = os.path.join(folder, file)
            if os.path.isfile(path) and file.endswith('.xml'):
                copy('xml', path, 1024)
for file in ('core/truncated.xml', 'docengine/edit/latin1.xml', 'docengine/edit/bom-utf8.xml'):
    copy('xml', os.path.join(fixtures, file))

# JSON: every kind, escapes, numbers kept as written, duplicates, deep nesting.
docs = {
    'kinds.json': '{"a": [1, -0, 1e400, 12345678901234567890123, true, false, null], "b": {"c": "d"}}',
    'escapes.json': '["\\u00e9\\ud83d\\ude00", "a\\"b\\\\c\\/\\n", {"k\\u0041": 1}]',
    'dupes.json': '{"k": 1, "k": [], "": {}}',
    'deep.json': '[' * 40 + ']' * 40,
    'scalar.json': ' "x" ',
    'spaces.json': '\r\n{ "a" :\t[ ]\n}\n',
}
for file, text in docs.items():
    put('json', file, text)
for file in ('docengine/duplicate-keys.json', 'docengine/huge-numbers.json', 'json/small.json'):
    copy('json', os.path.join(fixtures, file))
for file, text in docs.items():
    put('json_search', file, 'a\n' + text)
put('json_search', 'escaped-key.json', 'k\n{"\\u006b": "\\u004b", "x": ["kk"]}')

# Text: each encoding, each line end, a mark.
texts = {
    'utf8.txt': 'caf\u00e9\nline\n'.encode(), 'crlf.txt': b'a\r\nb\r\n', 'cr.txt': b'a\rb\r',
    'mixed.txt': b'a\nb\r\nc\rd', 'bom8.txt': b'\xef\xbb\xbfx\n', 'bom16le.txt': b'\xff\xfe' + 'x\ny'.encode('utf-16-le'),
    'bom16be.txt': b'\xfe\xff' + 'x\ny'.encode('utf-16-be'), 'nobom16le.txt': 'abc\n'.encode('utf-16-le'),
    'latin.txt': b'caf\xe9 \x80\x9f', 'surrogates.txt': '\U0001F600 \u2028 x'.encode(), 'long.txt': b'word ' * 900,
}
for file, data in texts.items():
    put('text', file, data)
for file in sorted(os.listdir(os.path.join(fixtures, 'text', 'roundtrip'))):
    folder = os.path.join(fixtures, 'text', 'roundtrip', file)
    for inner in sorted(os.listdir(folder)):
        copy('text', os.path.join(folder, inner))

# CSV cells (split at 0x1F) and names.
for i, data in enumerate([b'plain', b'a,b\x1f"q"\x1fline\r\nend', 'caf\u00e9/x:y\u202e'.encode(), b'', b'..', b' \t ']):
    put('csv', 'cells%d' % i, data)

# Filter: a kind byte (text, blob, integer, real, null), the value, NUL, the text looked for.
for i, data in enumerate([b'\x00Hello World\x00WORLD', b'\x01abc\x00b', b'\x02\x39\x30\x00\x00\x00\x00\x00\x00\x001',
                          b'\x03\x00\x00\x00\x00\x00\x00\xf0\x3f\x001.0', b'\x04\x00x', b'\x00caf\xc3\x89\x00\xc3\xa9']):
    put('sqlfilter', 'case%d' % i, data)

# Cell edits: a kind byte (integer, real, text, blob), the value, then (split at 0x1F) a table's
# and two columns' names.
for i, data in enumerate([b'\x00\x39\x30\x00\x00\x00\x00\x00\x80', b'\x01\x00\x00\x00\x00\x00\x00\x00\x80',
                          b'\x01\x00\x00\x00\x00\x00\x00\xf0\x7f', b'\x02caf\xc3\xa9 base64:AP8=',
                          b'\x03\x00\xff\x1fpeople\x1fname\x1fid', b'\x02x\x1fod"d. name\x1fwe"ird\x1fWE"IRD',
                          b'\x02\x1fsqlite_x\x1fa\x1fb', b'\x02 two\r\nlines\x1f\xe2\x80\xae t\x1f[a]\x1f`b`']):
    put('sqlcell', 'case%d' % i, data)

# Database files: small pages, every kind of object, a WAL header, and the same file cut short
# and with a page overwritten.
def database(name, script, page_size=512, wal=False):
    import sqlite3, tempfile
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'db')
        db = sqlite3.connect(path)
        db.execute('PRAGMA page_size = %d' % page_size)
        if wal:
            db.execute('PRAGMA journal_mode = WAL')
        db.executescript(script)
        db.commit()
        db.close()
        with open(path, 'rb') as f:
            data = f.read()
    put('sqlpage', name, data)
    return data

tables = database('tables.sqlite', 'CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b BLOB, c REAL);'
                  'INSERT INTO t VALUES (1, \'a\', x\'00ff\', 0.5), (2, NULL, NULL, -1e300);'
                  'CREATE INDEX ta ON t(a); CREATE VIEW w AS SELECT a FROM t;'
                  'CREATE TABLE k(x, y, PRIMARY KEY(y, x)) WITHOUT ROWID; INSERT INTO k VALUES (1, 2);'
                  'CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;')
database('wal.sqlite', 'CREATE TABLE t(a); INSERT INTO t VALUES (1);', wal=True)
database('generated.sqlite', 'CREATE TABLE g(a INTEGER, b AS (a * 2), c AS (a + 1) STORED); INSERT INTO g(a) VALUES (5);')
put('sqlpage', 'cut.sqlite', tables[:len(tables) // 2 + 100])
put('sqlpage', 'page.sqlite', tables[:1024] + b'\x0d' + b'\xff' * 511 + tables[1536:])
put('sqlpage', 'empty.sqlite', b'')

# Feeds.
put('feeds', 'update.xml', '<?xml version="1.0"?><versions><other><version>9</version></other><norvalk><version>1.2.3</version>'
    '<linuxpath>https://example.invalid/n</linuxpath><releasenotes><![CDATA[<p>x</p>]]></releasenotes></norvalk></versions>')
put('feeds', 'notice.xml', '<notices><latestnotice><UUID>12,3</UUID><message><![CDATA[<b>hi</b>]]></message></latestnotice></notices>')
put('feeds', 'doctype.xml', '<!DOCTYPE x><versions/>')

# Recovery records.
text = 'recovered caf\u00e9\n'.encode()
record = {'Format': 'com.brevantco.norvalk.text-recovery', 'Version': 1, 'ID': '0123456789ABCDEF0123456789ABCDEF',
          'Revision': 'r1', 'Title': 'Untitled', 'When': 800000000, 'Encoding': 134217984, 'BOM': False,
          'SourcePath': '', 'LoadedSignature': '', 'LineEnding': 'LF', 'TextBytes': len(text),
          'TextSHA256': hashlib.sha256(text).hexdigest().upper(), 'Text': base64.b64encode(text).decode()}
put('recovery', 'valid.json', json.dumps(record))
put('recovery', 'duplicate.json', json.dumps(record)[:-1] + ', "ID": "x"}')
put('recovery', 'broken.json', json.dumps(record)[:40])

# Text saves: a byte telling the encoding (0 none, then UTF-8, UTF-16LE, UTF-16BE, Windows-1252,
# Mac Roman), four picking the edit and the line end it is saved with, then the file.
def text_save(file, told, place, removed, inserted, ending, body):
    put('text_save', file, bytes([told, place, removed, inserted, ending]) + body)
text_save('lf.txt', 0, 20, 1, 1, 0, b'one\ntwo\nthree\n')
text_save('crlf.txt', 0, 128, 0, 2, 1, b'one\r\ntwo\r\n')
text_save('cr.txt', 0, 255, 3, 4, 2, b'one\rtwo\r')
text_save('mixed.txt', 0, 60, 2, 7, 1, b'a\r\nb\nc\rd')
text_save('bom8.txt', 0, 0, 0, 6, 0, b'\xef\xbb\xbfcaf\xc3\xa9\n')
text_save('bom16le.txt', 0, 100, 1, 5, 1, '\ufeffline\r\n\u00e9t\u00e9\r\n'.encode('utf-16-le'))
text_save('bom16be.txt', 0, 200, 2, 3, 2, '\ufeffx\ry\r'.encode('utf-16-be'))
text_save('nobom16le.txt', 2, 90, 0, 6, 0, 'plain ascii text\n'.encode('utf-16-le'))
text_save('cp1252.txt', 4, 50, 1, 5, 0, b'caf\xe9 \x80 na\xefve\n')
text_save('macroman.txt', 5, 30, 4, 1, 1, b'caf\x8e \xa5\r\n')
text_save('surrogates.txt', 1, 128, 1, 6, 0, '\U0001F600a\U0001F601\n'.encode('utf-8'))
text_save('empty.txt', 0, 0, 0, 4, 1, b'')

# Structured writes: a byte picking JSON (0) or the XML encoding (1 UTF-8, 2 ISO-8859-1,
# 3 windows-1252, 4 UTF-16LE, 5 UTF-16BE), one picking the value edited, then the document.
def structured_write(file, form, pick, body):
    put('structured_write', file, bytes([form, pick]) + body.encode())
structured_write('object.json', 0, 3, '{"a": 1, "b": [true, null, "x\\u00e9"], "c": {"d": -0.5e3}}\n')
structured_write('array.json', 0, 1, '[\r\n  "one",\r\n  {"k": [1, 2]},\r\n  "two"\r\n]')
structured_write('duplicate.json', 0, 2, '{"a": 1, "a": 2}')
structured_write('records.xml', 1, 2, '<?xml version="1.0"?>\n<r a="1">\n  <b>text &amp; more</b>\n  <!-- note -->\n'
                 '  <c><![CDATA[x<y]]></c>\n</r>\n')
structured_write('latin.xml', 2, 1, '<r>caf\u00e9 <b>na\u00efve</b><!--c--></r>')
structured_write('cp1252.xml', 3, 0, '<r t="\u20ac">\u20ac sign</r>')
structured_write('utf16le.xml', 4, 3, '<r>\r\n<a>one</a>\r\n<b><![CDATA[two]]><![CDATA[three]]></b>\r\n</r>\r\n')
structured_write('utf16be.xml', 5, 5, '<r><a>\u00e9t\u00e9</a><!-- c --><b>x</b></r>')
structured_write('cr-element-lf.xml', 1, 0, '<r>\r<c>x</c>\n<d/>\r<e/>\n</r>')

# Start-up on hostile folders: five bytes pick the application folder, the recovery folder, the
# lock, the preference file and its lock (see StoreStartFuzzer.cpp); the rest is the file.
plist_text = plistlib.dumps({'a': 1, 'b': 'two', 'c': [True, 2.5], 'fuzz.key': 'old'}, fmt=plistlib.FMT_XML)
layouts = {'fresh': (0, 0, 0, 0, 0), 'existing': (1, 1, 1, 1, 0), 'open-folders': (2, 2, 8, 1, 1),
           'locked-out': (1, 1, 2, 4, 2), 'held-lock': (1, 1, 3, 1, 0), 'linked-lock': (1, 1, 4, 2, 0),
           'folder-lock': (1, 1, 5, 3, 0), 'fifo-lock': (1, 1, 6, 1, 2), 'second-link': (1, 1, 7, 4, 1),
           'file-root': (3, 0, 0, 1, 0), 'linked-root': (4, 0, 0, 1, 0), 'linked-store': (1, 4, 0, 1, 0),
           'closed-store': (1, 6, 0, 1, 0)}
for i, (name, layout) in enumerate(sorted(layouts.items())):
    body = [plist_text, b'<plist><dict><key>x</key>', b'', b'\xff\xfe garbage'][i % 4]
    put('store_start', name, bytes(layout) + body)
