// Put in every test page before its own scripts: whatever a page connects to
// an AudioContext's destination goes through a tee that also feeds an
// AnalyserNode, so the tests hear what the destination gets, whatever the
// page's own code believes it played. window.destinationMeter.listen()
// starts measuring: .peak is the loudest sample since, .heard the peak of
// each 20 ms poll (over the last 4096 samples) with the context time;
// .tees are the nodes that feed each destination, to attach more listeners to.
(() => {
  const connect = AudioNode.prototype.connect;
  const tees = new Map();
  const meter = { tees: [], analysers: [], peak: 0, heard: [], timer: null };
  AudioNode.prototype.connect = function (target, ...rest) {
    if (!(target instanceof AudioDestinationNode)) return connect.call(this, target, ...rest);
    let tee = tees.get(target);
    if (!tee) {
      tee = new GainNode(target.context);
      const analyser = new AnalyserNode(target.context, { fftSize: 4096 });
      connect.call(tee, target);
      connect.call(tee, analyser);
      tees.set(target, tee);
      meter.tees.push(tee);
      meter.analysers.push(analyser);
    }
    return connect.call(this, tee, ...rest);
  };
  // Polls that could still hold samples from before listen() are left out.
  meter.listen = () => {
    meter.peak = 0;
    meter.heard = [];
    clearInterval(meter.timer);
    const data = new Float32Array(4096);
    const since = meter.analysers.map((a) => a.context.currentTime + data.length / a.context.sampleRate);
    meter.timer = setInterval(() => {
      meter.analysers.forEach((analyser, i) => {
        const time = analyser.context.currentTime;
        if (time < since[i]) return;
        analyser.getFloatTimeDomainData(data);
        let peak = 0;
        for (const v of data) peak = Math.max(peak, Math.abs(v));
        meter.peak = Math.max(meter.peak, peak);
        meter.heard.push({ time, peak });
      });
    }, 20);
  };
  window.destinationMeter = meter;
})();
