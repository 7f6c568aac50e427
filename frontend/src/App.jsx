import { useEffect, useState } from "react";
import { invoke } from "./api.js";

// A placeholder until the application's screens arrive: proves the page reaches the back end.
export default function App() {
  const [answer, setAnswer] = useState(null);
  const [failure, setFailure] = useState(null);

  useEffect(() => {
    invoke("ping")
      .then((reply) => setAnswer(reply))
      .catch((error) => setFailure(String(error)));
  }, []);

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-4 bg-slate-900 text-white">
      <h1 className="text-3xl font-semibold">Keldravine</h1>
      {answer !== null && (
        <p id="ping-answer" className="text-lg text-green-300">
          {answer}
        </p>
      )}
      {failure !== null && (
        <p id="ping-failure" className="text-lg text-red-300">
          {failure}
        </p>
      )}
      {answer === null && failure === null && <p className="text-lg text-slate-400">Loading...</p>}
    </main>
  );
}
