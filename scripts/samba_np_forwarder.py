#!/usr/bin/python3
"""Serves the fax server's two pipes for Samba's smbd: smbd hands an open of \\\\HOST\\pipe\\NAME on
IPC$ to whatever listens on the Unix socket <ncalrpc dir>/np/NAME, after a named-pipe-auth
request that carries the SMB session (its client address and port and the session's token).
This forwarder answers that request and carries the pipe's bytes to the emulator's forwarder
port, starting with the line
    BRIVON-FORWARD 1 <token> <pipe> <session>
where <session> is named from the request: smbd sends the same request for every pipe that one
SMB session opens, so the emulator pairs the two pipes of a session and never two sessions.

    samba_np_forwarder.py --np-dir DIR --emulator-port P --token-file F

Samba 4.17 (Debian 12) sends request level 7; other levels are refused, so that a request laid
out otherwise is never misread. Prints "forwarding" once both sockets listen; stops on SIGTERM or
when its standard input closes.
"""

import argparse
import hashlib
import os
import signal
import socket
import struct
import sys
import threading

PIPES = ("brivon", "faxbios.pip")
MAGIC = b"NPAM"
LEVEL = 7
MAX_REQUEST = 64 * 1024
# The answer's pipe description: a byte-mode pipe, as the fax server's pipes are read.
FILE_TYPE_BYTE_MODE_PIPE = 0x0001
DEVICE_STATE = 0x05FF
ALLOCATION_SIZE = 4096


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        more = conn.recv(n - len(data))
        if not more:
            raise ConnectionError("smbd went away inside the request")
        data += more
    return data


def answer(level, status=0):
    # length (big endian, of what follows), magic, level, the union's level, file type, device
    # state, padding to eight, allocation size, status.
    body = MAGIC + struct.pack("<IIHHIQI", level, level, FILE_TYPE_BYTE_MODE_PIPE, DEVICE_STATE, 0,
                                ALLOCATION_SIZE, status)
    return struct.pack(">I", len(body)) + body


def relay(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(conn, pipe, args, token):
    with conn:
        try:
            head = read_exactly(conn, 4)
            length = struct.unpack(">I", head)[0]
            if length < 12 or length > MAX_REQUEST:
                return
            request = read_exactly(conn, length)
            magic, level = request[:4], struct.unpack_from("<I", request, 4)[0]
            if magic != MAGIC or level != LEVEL:
                print("refused: named-pipe-auth request level %d, not %d" % (level, LEVEL), file=sys.stderr, flush=True)
                conn.sendall(answer(level, 0xC0000001))  # NT_STATUS_UNSUCCESSFUL
                return
            session = "samba-" + hashlib.sha256(request).hexdigest()[:32]
            emulator = socket.create_connection(("127.0.0.1", args.emulator_port))
            emulator.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            emulator.sendall(("BRIVON-FORWARD 1 %s %s %s\n" % (token, pipe, session)).encode("ascii"))
            conn.sendall(answer(level))
        except (OSError, ConnectionError) as e:
            print("pipe %s: %s" % (pipe, e), file=sys.stderr, flush=True)
            return
        with emulator:
            back = threading.Thread(target=relay, args=(emulator, conn), daemon=True)
            back.start()
            relay(conn, emulator)
            back.join()


def listen(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    old = os.umask(0o077)
    try:
        s.bind(path)
    finally:
        os.umask(old)
    s.listen(16)
    return s


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--np-dir", required=True, help="<ncalrpc dir>/np of the smbd to serve")
    p.add_argument("--emulator-port", type=int, required=True)
    p.add_argument("--token-file", required=True)
    args = p.parse_args()
    with open(args.token_file) as f:
        token = f.read().strip()
    # smbd refuses a socket folder anyone else may enter.
    os.makedirs(args.np_dir, mode=0o700, exist_ok=True)
    os.chmod(args.np_dir, 0o700)
    sockets = [(listen(os.path.join(args.np_dir, pipe)), pipe) for pipe in PIPES]

    def accept(sock, pipe):
        while True:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn, pipe, args, token), daemon=True).start()

    for sock, pipe in sockets:
        threading.Thread(target=accept, args=(sock, pipe), daemon=True).start()
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1):
                pass
        except Exception:
            pass
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("forwarding", flush=True)
    done.wait()
    for sock, pipe in sockets:
        sock.close()
        try:
            os.unlink(os.path.join(args.np_dir, pipe))
        except OSError:
            pass


if __name__ == "__main__":
    main()
