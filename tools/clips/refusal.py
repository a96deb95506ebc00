"""A take that makes no good clip."""


class Refusal(Exception):
    """The message names the take, the measured cause and what to do."""
