"""Protobuf wire format read and written field by field, for the handlers
whose messages have no generated module here."""


def varint(value):
    out = b""
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out += bytes([byte | 0x80])
        else:
            return out + bytes([byte])


def read_varint(data, pos):
    value = shift = 0
    while True:
        if pos >= len(data) or shift > 63:
            raise ValueError("truncated varint")
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def _take(data, pos, size):
    if pos + size > len(data):
        raise ValueError("truncated field")
    return data[pos:pos + size], pos + size


def fields(data):
    """(number, value) of each field: ints for varints, bytes else."""
    pos = 0
    while pos < len(data):
        key, pos = read_varint(data, pos)
        number, kind = key >> 3, key & 7
        if kind == 0:
            value, pos = read_varint(data, pos)
        elif kind == 2:
            size, pos = read_varint(data, pos)
            value, pos = _take(data, pos, size)
        elif kind == 1:
            value, pos = _take(data, pos, 8)
        elif kind == 5:
            value, pos = _take(data, pos, 4)
        else:
            raise ValueError("wire type %d" % kind)
        yield number, value
