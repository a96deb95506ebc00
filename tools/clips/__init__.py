"""The clip tools' package: what tools/make_clips.py and tools/check_clips.py
share, one job a file.

  programs  running ffmpeg and the other programs, and wording their failures
  audio     reading a take or a clip into samples, and writing a clip
  meters    the measures of a sound (levels, loudness, voicing, hum, clipping)
  rulebook  what a good clip is: every limit, and the verdict on a clip
  refusal   a take that makes no good clip
  line      finding the spoken line in a take, and what is not the line
  cleaning  the cleaning steps, from a take to a clip at the target loudness
  landing   moving the six clips into place together, and finishing or
            undoing what an interrupted run left
  speech    speaking the table's phrases with a synthesizer
  listening what a speech recognizer hears in a clip
  making    one run of the clip maker: the takes found, cleaned side by side,
            checked, reported
  console   printing a report line whatever the console can show

The clip table itself is read by tools/menu_clips.py.
"""
