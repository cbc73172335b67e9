"""Text that compresses like real text: words drawn at random, cut to the length asked for."""
import random


def text_maker(seed, words):
    """A function text(n) giving n bytes of the words in a repeatable random order."""
    rng = random.Random(seed)

    def text(n):
        out = bytearray()
        while len(out) < n:
            out += rng.choice(words)
        return bytes(out[:n])

    return text, rng
