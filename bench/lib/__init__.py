"""What the bench's drivers share: the songs they make (media), the recording of a private sound
server and its analysis (recording, sound_server), the servers they start (link: the shaped HTTP
server with one shared link; sound_server; bus: a private session bus), and the running of the
harness and its processes (processes)."""
